// The unexported workers of the variable modules, which the checked functions and each
// other call: the definition at the server, the limit command, and the check of dependency
// lists. Each returns a status (errors added), raised to at least 1 where it failed.
#pragma once
#include <cstdint>
#include <string>

#include <kvbdm.h>

namespace edm {

// Sends the definition script of a new variable to the DF's database (locations of
// function 30: 3030-3035). Nonzero when it was not sent or the server refused it.
int16_t VarDefine(HANDLE_REC_struct *var, HANDLE_REC_struct *df, int16_t type, HANDLE_REC_struct *dims,
                  HANDLE_REC_struct *formula, int16_t width);

// Stores the limit (function 53 the minimum, 52 the maximum) and sends its command.
int16_t VarSendLimit(HANDLE_REC_struct *var, DM_DATA limit, uint16_t f);

}  // namespace edm

namespace edm {

// The describe script of expressions: from a text (one group "1-" and the piece per piece)
// or from a formula text (its line count and its lines). Status; 1 after a piece or line
// too long, with nothing made. Locations f x 100 + 20..26.
int16_t FormulaDescribeScript(const char *text, HANDLE_REC_struct *formula, HANDLE_REC_struct **script, uint16_t f,
                              uint32_t heap);

// What the server said of one expression.
struct ExprDescription {
  bool valid = false;
  int16_t type = 0;
  int32_t storage = 0;
  HANDLE_REC_struct *dims = nullptr;  // a dimension or a handle list registered for it, or null
};
// Reads one expression's description at *pos (advanced past what was read). Status;
// nonzero when the expression is not valid or its dimensions could not be registered.
// `inStep` is false when the reply could not be read on: later positions are lost.
int16_t FormulaParseReply(HANDLE_REC_struct *db, HANDLE_REC_struct *data, uint16_t f, int32_t *pos,
                          ExprDescription &out, bool &inStep);

// Registers dimensions of the database by their names (one per line): a dimension, a handle
// list of them, or null after reporting.
HANDLE_REC_struct *RegisterDimensions(HANDLE_REC_struct *db, const std::string &names);

}  // namespace edm

namespace edm {

struct QueryParts;
// Appends the assignment of one cell (location base b, quote flag from the storage code);
// `parts` keeps what the query lines of one variable share from one cell to the next.
int16_t VarWriteValue(HANDLE_REC_struct *var, HANDLE_REC_struct *pl, DM_DATA value, HANDLE_REC_struct *script,
                      uint16_t b, int16_t notify, bool quote, QueryParts &parts);

}  // namespace edm
