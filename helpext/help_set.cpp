// Reading the set and the viewer's directory settings through the platform's settings
// service, within the buffers the viewer's extension interface gives them.
#include "help_set.h"

#include <win/settings.h>

namespace kvhelp {

namespace {
constexpr size_t kProbeBuffer = 64 * 1024;

std::vector<std::string> splitNames(const std::vector<char> &buf, size_t used) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < used && buf[at]) {
    std::string name(&buf[at]);
    at += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}
}  // namespace

std::vector<std::string> ReadHelpFileSet(const char *settingsFile, const char *section) {
  if (!settingsFile || !section) return {};  // a null section would list the file's sections
  std::vector<char> buf(kSetBuffer, '\0');
  uint32_t n = win::GetPrivateProfileStringA(section, nullptr, "", buf.data(), kSetBuffer, settingsFile);
  std::vector<std::string> names = splitNames(buf, n);
  if (n == kSetBuffer - 2 && !names.empty()) {
    // The list filled the buffer: the last name may have been cut. Look at the whole list.
    std::vector<char> whole(kProbeBuffer, '\0');
    uint32_t m = win::GetPrivateProfileStringA(section, nullptr, "", whole.data(), kProbeBuffer, settingsFile);
    std::vector<std::string> all = splitNames(whole, m);
    if (all.size() < names.size() || all[names.size() - 1] != names.back()) names.pop_back();
  }
  return names;
}

std::optional<std::string> HelpFilePath(const std::string &name) {
  std::string path = name;
  if (name.find('\\') == std::string::npos) {
    char dir[kPathBuffer] = {};
    uint32_t n = win::GetPrivateProfileStringA("Files", name.c_str(), "", dir, kPathBuffer, "WINHELP.INI");
    if (n > 0) {
      path.assign(dir, n);
      if (path.back() != '\\' && path.back() != '/') path += '\\';
      path += name;
    }
  }
  if (path.size() >= kPathBuffer) return std::nullopt;
  return path;
}

}  // namespace kvhelp
