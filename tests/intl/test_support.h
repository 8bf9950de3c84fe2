// Shared pieces of the kvintnat tests: exact-size text buffers (so that the sanitizer sees any read past a terminator) and temporary folders.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace intltest {

// The bytes of `text` and one terminator in a block of exactly that size.
class ExactText {
 public:
  explicit ExactText(const std::string &text) : size_(text.size() + 1), data_(new char[size_]) {
    std::memcpy(data_.get(), text.c_str(), size_);
  }
  char *get() { return data_.get(); }
  size_t size() const { return size_; }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvintnat-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace intltest
