// Formulas and expressions: arithmetic over variables and numbers (+ - * / and brackets).
// A formula is checked against the database (every name a variable), typed (integer,
// decimal or a single text variable), and computed at one cell.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model.h"

namespace kvserver::detail {

struct FormulaNode {
  char op = 'n';  // 'n' number, 'v' variable, 'u' negation, + - * /
  double number = 0;
  bool integral = true;
  uint32_t var = 0;
  std::unique_ptr<FormulaNode> a, b;
};

struct FormulaInfo {
  std::unique_ptr<FormulaNode> root;
  int32_t dataType = 2048;
  int32_t storage = 1;
  std::vector<uint32_t> dims;  // dimensions in order of first use
};

// Parses and types the formula text (lines joined by line feeds). False with a reason.
bool ParseFormula(const Server::Impl &db, const std::string &text, FormulaInfo &out, std::string &why);

// The value of a formula at a cell: `coord(dimOid)` gives the element id to use, or 0
// when the dimension cannot be placed (the result is then a not-data value).
Value EvalFormula(const Server::Impl &db, const FormulaNode &n, const std::function<uint32_t(uint32_t)> &coord,
                  int depth);

// The value of a variable at a cell, computing formula variables.
Value CellValue(const Server::Impl &db, const Variable &v, const std::function<uint32_t(uint32_t)> &coord, int depth);

}  // namespace kvserver::detail
