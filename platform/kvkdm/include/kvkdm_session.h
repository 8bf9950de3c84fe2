// What kvkdc and tests reach inside kvkdm: the server behind a database, the session the
// process uses on it, a way to replace a database's server by a scripted responder, and
// fault injection. C++ linkage: these are for the platform's own libraries and tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kvkdm.h>
#include <kvserver.h>

#define KVKDM_HOOK __attribute__((visibility("default")))

namespace kdm {

// Where a database's scripts go.
struct Route {
  kvserver::Endpoint *endpoint = nullptr;  // the server, or a test's responder
  kvserver::Server *server = nullptr;      // the embedded server, null behind a responder
  kvserver::SessionId session = 0;
};

// The route of a database (null endpoint for a non-database).
KVKDM_HOOK Route RouteOf(uint32_t db);
// Where a context most likely is: the route of the database RouteForContext last found it
// on, else of the database that sent the last script (or was made last); null endpoint when
// there is none. A guess: the caller checks that the server holds the context.
KVKDM_HOOK Route RouteToTryFirst(std::string_view ctx);
// The route kvkdc uses, which carries no database: the database that last sent a script
// (or was made last) when its server knows the dimension, else any database's server that
// knows it. Null endpoint when no database exists.
KVKDM_HOOK Route RouteForDimension(const std::string &dim);
// The route of a context: the database whose server holds a context of that name (the one
// that last sent a script first), else RouteForDimension(dim). Context names are unique in
// the process, so a context is found again even when two databases share a dimension name.
KVKDM_HOOK Route RouteForContext(const std::string &ctx, const std::string &dim);
// Discards the context of that name on every database's server but `keep` (a result made
// with its source on `keep` leaves no stale namesake that RouteForContext could find).
KVKDM_HOOK void DiscardContextElsewhere(const std::string &ctx, const kvserver::Server *keep);
// Runs lines on a route; a refusal pushes one error (kind 1) as a transmission's does.
KVKDM_HOOK kvserver::Reply RunOn(const Route &route, const std::vector<std::string> &lines, uint16_t location);
// Appends the lines of a script to `out`; an entry that is a nested text gives its lines, an
// empty entry an empty line. `countAllocation` is the caller's allocation gate, called once an
// entry (what it throws passes through). False for a record that is no text, or nests too deep.
KVKDM_HOOK bool ScriptLines(HANDLE_REC_struct *script, std::vector<std::string> &out, void (*countAllocation)());

// Test hooks.
// Replaces the database's server (null restores the embedded one). 0 = done.
KVKDM_HOOK int16_t SetEndpoint(uint32_t db, std::shared_ptr<kvserver::Endpoint> endpoint);
// Sets the server version a database reports.
KVKDM_HOOK int16_t SetVersion(uint32_t db, uint16_t version);
// Makes the n-th next transmission fail as a transport would (null from KDM_XmitCreate);
// 0 switches it off.
KVKDM_HOOK void FailNthTransmission(int n);
// Makes the n-th next allocation of kvkdm fail; 0 switches it off.
KVKDM_HOOK void FailNthAllocation(int n);
// The scripts sent through kvkdm, in order (transmissions, DF attaches, destroys, kvkdc's
// scripts); the oldest are dropped beyond a few thousand.
KVKDM_HOOK const std::vector<std::vector<std::string>> &Transcript();
KVKDM_HOOK void ClearTranscript();
// Null when every structure is sound, else the reason.
KVKDM_HOOK const char *Validate();

}  // namespace kdm
