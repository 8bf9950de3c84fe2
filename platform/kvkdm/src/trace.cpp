// The script trace: with KV_TRACE_SCRIPTS=1 in the environment every script that kvkdm
// runs (transmissions, DF attaches, destroys and kvkdc's scripts) is written to stderr
// with its reply, so that a person can follow the road of each request. Read on every
// run, so a program may switch it on or off at any time (setenv, unsetenv).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kdm_internal.h"

namespace kdm {

namespace {

bool TraceOn() {
  const char *v = std::getenv("KV_TRACE_SCRIPTS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

void WriteValue(const kvserver::Value &v) {
  switch (v.kind) {
    case kvserver::Value::Kind::Long:
      std::fprintf(stderr, "kvkdm value < long %d\n", v.integer);
      return;
    case kvserver::Value::Kind::Number:
      std::fprintf(stderr, "kvkdm value < number %.15g\n", v.number);
      return;
    case kvserver::Value::Kind::NA:
      std::fprintf(stderr, "kvkdm value < NA\n");
      return;
    case kvserver::Value::Kind::NoData:
      std::fprintf(stderr, "kvkdm value < not data 0x%04X\n", unsigned{v.code});
      return;
    case kvserver::Value::Kind::Text:
      std::fprintf(stderr, "kvkdm value < text of %zu line%s\n", v.lines.size(), v.lines.size() == 1 ? "" : "s");
      for (const std::string &l : v.lines) std::fprintf(stderr, "kvkdm value <   '%s'\n", l.c_str());
      return;
  }
}

}  // namespace

void TraceRun(const std::vector<std::string> &lines, const kvserver::Reply &reply) {
  if (!TraceOn()) return;
  for (const std::string &l : lines) std::fprintf(stderr, "kvkdm script> %s\n", l.c_str());
  if (reply.refused) {
    std::fprintf(stderr, "kvkdm error < %s\n", reply.error.empty() ? "refused" : reply.error.c_str());
  } else {
    for (const std::string &p : reply.printed) std::fprintf(stderr, "kvkdm reply < %s\n", p.c_str());
    for (const kvserver::Value &v : reply.data) WriteValue(v);
    if (reply.printed.empty() && reply.data.empty()) std::fprintf(stderr, "kvkdm reply < (done, nothing printed)\n");
  }
  std::fflush(stderr);
}

}  // namespace kdm
