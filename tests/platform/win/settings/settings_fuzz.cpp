// A bounded-time run of garbled settings files through the reader and the writer. Files
// are built from fragments that matter to the syntax (brackets, '=', quotes, CR, LF, NUL,
// blanks, ';') mixed with random bytes and very long runs. Each read is checked against a
// plain reference reader and against guard bytes after the buffer; each write is checked
// by reading back the written key and every other key, which must not change.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "win/settings.h"

namespace fs = std::filesystem;

namespace {

const char *kNames[] = {"s", "S", "Fonts", "a", "A", "key", "k2", "x y"};

// The reference: the value of `key` in the first section `section`, as the reader defines
// it, written the simplest way.
std::optional<std::string> ReferenceLookup(const std::string &text, const std::string &section,
                                           const std::string &key) {
  auto lower = [](std::string s) {
    for (char &c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  auto trim = [](std::string s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
  };
  auto cut = [](std::string s) { return s.substr(0, s.find('\0')); };
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  int state = 0;  // 0 before the section, 1 inside it, 2 after it
  for (const std::string &raw : lines) {
    std::string line = trim(raw);
    if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos) {
      std::string name = cut(trim(line.substr(1, line.find(']') - 1)));
      if (state == 1) return std::nullopt;
      if (state == 0 && lower(name) == lower(section)) state = 1;
      continue;
    }
    if (state != 1 || line.empty() || line[0] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = cut(trim(line.substr(0, eq)));
    if (k.empty() || lower(k) != lower(key)) continue;
    std::string v = trim(line.substr(eq + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    return cut(v);
  }
  return std::nullopt;
}

std::string RandomFile(std::mt19937 &rng) {
  static const char *fragments[] = {"[", "]", "=", "\n", "\r\n", "\r", " ", "\t", "\"", "'", ";",
                                    "[s]\n", "[Fonts]\r\n", "a=1\n",
                                    "key = value \n", "k2=\"q\"\n", "A=\n", "x y=z\n", "[ S ]\n"};
  std::string text;
  int pieces = int(rng() % 60);
  for (int i = 0; i < pieces; ++i) {
    switch (rng() % 6) {
      case 0: text.push_back(char(rng() & 0xFF)); break;
      case 1: text += kNames[rng() % 8]; break;
      case 2:
        if (rng() % 20 == 0) text += std::string(1000 + rng() % 20000, char('a' + rng() % 26));
        break;
      case 3: text.push_back('\0'); break;
      default: text += fragments[rng() % (sizeof fragments / sizeof fragments[0])]; break;
    }
  }
  return text;
}

TEST(KvwinSettingsFuzz, GarbledFilesForTimeBudget) {
  const char *budgetText = getenv("KV_FUZZ_SECONDS");
  double budget = budgetText ? atof(budgetText) : 5.0;
  if (budget <= 0) budget = 1;
  fs::path dir = fs::temp_directory_path() / ("kvwin_fuzz_" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("KV_WINDIR", dir.c_str(), 1);
  std::mt19937 rng(20261226);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(budget);
  long rounds = 0;
  while (std::chrono::steady_clock::now() < end) {
    ++rounds;
    std::string text = RandomFile(rng);
    { std::ofstream(dir / "f.ini", std::ios::binary) << text; }
    // Reads of random keys into random sizes, with guard bytes after the buffer.
    for (int q = 0; q < 8; ++q) {
      std::string section = kNames[rng() % 8], key = kNames[rng() % 8];
      uint32_t size = rng() % 40;
      std::vector<char> buf(size + 16, '#');
      uint32_t n = win::GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt", buf.data(), size, "f.ini");
      for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '#') << "overflow, round " << rounds;
      if (size == 0) {
        ASSERT_EQ(n, 0u);
        continue;
      }
      std::string expect = ReferenceLookup(text, section, key).value_or("dflt");
      expect = expect.substr(0, size - 1);
      ASSERT_EQ(n, expect.size()) << "round " << rounds << " " << section << "/" << key;
      ASSERT_EQ(std::string(buf.data(), n), expect);
      ASSERT_EQ(buf[n], '\0');
      // Key lists stay inside the buffer and end in two terminators.
      n = win::GetPrivateProfileStringA(rng() % 2 ? section.c_str() : nullptr, nullptr, "", buf.data(), size, "f.ini");
      for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '#');
      ASSERT_LT(n, size);
      ASSERT_EQ(buf[n], '\0');
    }
    // A write changes the one key and nothing else a reader can see.
    std::string section = kNames[rng() % 8], key = kNames[rng() % 8];
    std::string value = "v" + std::to_string(rng() % 1000);
    std::map<std::pair<std::string, std::string>, std::optional<std::string>> before;
    for (const char *s : kNames)
      for (const char *k : kNames) before[{s, k}] = ReferenceLookup(text, s, k);
    ASSERT_EQ(win::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), "f.ini"), 1);
    std::ifstream in(dir / "f.ini", std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(ReferenceLookup(after, section, key), value) << "round " << rounds;
    auto lower = [](std::string s) {
      for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      return s;
    };
    for (auto &[where, old] : before) {
      if (lower(where.first) == lower(section) && lower(where.second) == lower(key)) continue;
      ASSERT_EQ(ReferenceLookup(after, where.first, where.second), old)
          << "round " << rounds << " " << where.first << "/" << where.second;
    }
  }
  fs::remove_all(dir);
  std::printf("%ld garbled files in %.1f s\n", rounds, budget);
}

}  // namespace
