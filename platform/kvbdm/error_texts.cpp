// The message texts behind the error call. The message numbers are the data manager's own
// (an index-list operation that failed inside another reports the string id of its name);
// kind -1 is always a lack of memory and kind 4 a failed call into the context library, so
// those read the same whatever their number.
#include "error_texts.h"

#include <algorithm>
#include <array>

namespace bdm {
namespace {

constexpr uint16_t kLibKDM = 192;
constexpr uint16_t kLibKDC = 195;

struct MessageText {
  int16_t kind;
  uint16_t message;
  const char *text;
};

// Sorted by kind, then message.
constexpr std::array kDataManagerTexts = {
    MessageText{0, 2, "the argument is not valid"},
    MessageText{0, 3, "not a heap or a task"},
    MessageText{0, 4, "a list could not be copied"},
    MessageText{0, 5, "not a handle list"},
    MessageText{0, 6, "not an index list"},
    MessageText{0, 7, "not a paired list of the variable's dimensions"},
    MessageText{0, 8, "not a dimension"},
    MessageText{0, 9, "not a variable"},
    MessageText{0, 16, "not a database"},
    MessageText{0, 17, "not a database file"},
    MessageText{0, 23, "the formula is not a text"},
    MessageText{0, 25, "not an object of the kind this call needs"},
    MessageText{0, 26, "not a data list"},
    MessageText{0, 27, "a text is missing or empty"},
    MessageText{0, 28, "the list has no dimension"},
    MessageText{0, 29, "the name is not valid"},
    MessageText{0, 30, "the second name is not valid"},
    MessageText{0, 31, "the name is already in use"},
    MessageText{0, 32, "the second name is already in use"},
    MessageText{0, 33, "a list could not be created"},
    MessageText{0, 34, "not a heap or a task"},
    MessageText{0, 36, "a position is out of range"},
    MessageText{0, 37, "the object is private"},
    MessageText{0, 38, "the object belongs to another object"},
    MessageText{0, 39, "the object is locked"},
    MessageText{0, 40, "a user of the object is locked"},
    MessageText{0, 41, "an entry could not be added to a list"},
    MessageText{0, 42, "the count is 0"},
    MessageText{0, 48, "a script line could not be made"},
    MessageText{0, 49, "the list takes no index lists"},
    MessageText{0, 50, "a label could not be read"},
    MessageText{0, 55, "the object or text could not be copied"},
    MessageText{0, 56, "a text of the server's reply could not be kept"},
    MessageText{0, 59, "the data type is not valid"},
    MessageText{0, 60, "the value or script line was not accepted"},
    MessageText{0, 61, "the formula text could not be replaced"},
    MessageText{0, 62, "an entry of a text could not be replaced"},
    MessageText{0, 69, "a record list could not be made"},
    MessageText{0, 72, "a relation cannot have a formula"},
    MessageText{0, 76, "a record could not be added"},
    MessageText{0, 94, "empty entries could not be added to a text"},
    MessageText{0, 95, "an entry of a list could not be replaced"},
    MessageText{0, 118, "the name could not be given to the object"},
    MessageText{0, 120, "a listener refused the change"},
    MessageText{0, 122, "a script could not be made"},
    MessageText{0, 135, "a value of the server's reply could not be read"},
    MessageText{1, 29, "the object has no database file"},
    MessageText{1, 43, "the script could not be sent to the server"},
    MessageText{1, 53, "the server's reply holds no data"},
    MessageText{2, 1, "the object may not be renamed"},
    MessageText{2, 2, "the object's permissions do not allow this"},
    MessageText{2, 5, "a relation needs a list of at least two dimensions"},
    MessageText{2, 6, "the dimension belongs to another database file"},
    MessageText{2, 7, "an entry is not a dimension, or is named twice"},
    MessageText{2, 9, "the same object is given twice"},
    MessageText{2, 11, "the value is below the minimum, or the minimum is not valid"},
    MessageText{2, 12, "the value is above the maximum, or the maximum is not valid"},
    MessageText{2, 13, "not a formula variable"},
    MessageText{2, 19, "the list is not a list of dimensions"},
    MessageText{2, 20, "the variable has no dimensions"},
    MessageText{2, 21, "the positions do not match the list of dimensions"},
    MessageText{2, 22, "a position is not an element of its dimension"},
    MessageText{2, 23, "the dimensions could not be registered"},
    MessageText{2, 24, "the paired list belongs to the object that defines it"},
    MessageText{2, 25, "the element is not in the list"},
    MessageText{2, 26, "the value was not found"},
    MessageText{2, 27, "the list stands for all elements and cannot be changed this way"},
    MessageText{2, 29, "the value is already in the list"},
    MessageText{2, 30, "a missing value is not allowed in this list"},
    MessageText{2, 31, "the object could not be deregistered"},
    MessageText{2, 32, "the server does not know the name"},
    MessageText{2, 34, "the paired list belongs to another object"},
    MessageText{2, 35, "the lists belong to different dimensions"},
    MessageText{2, 36, "the counts differ"},
    MessageText{2, 37, "a variable without dimensions has no paired list"},
    MessageText{2, 39, "the list flags are not valid"},
    MessageText{2, 40, "the extract is not part of the list"},
    MessageText{2, 44, "the object has no counterpart in that task"},
    MessageText{2, 45, "a variable's paired list cannot allow duplicates"},
    MessageText{2, 46, "missing entries cannot be added to a list held on the server"},
    MessageText{2, 47, "the server is too old to hold index lists"},
    MessageText{2, 49, "the server refused the expression"},
    MessageText{2, 50, "this is not allowed for an expression"},
    MessageText{2, 51, "an expression cannot be used here"},
    MessageText{2, 52, "the threshold number must be 0, 1 or 2"},
    MessageText{2, 53, "the operation is not supported"},
    MessageText{2, 54, "the describe script could not be built"},
    MessageText{2, 55, "the names could not be read from the server's reply"},
    MessageText{2, 57, "the index list could not be created"},
    MessageText{2, 59, "entries could not be deleted from the index list"},
    MessageText{2, 64, "entries could not be inserted into the index list"},
    MessageText{2, 66, "an entry of the index list could not be replaced"},
    MessageText{2, 67, "all elements could not be selected"},
    MessageText{2, 87, "the index list could not be expanded"},
    MessageText{2, 93, "the extract could not be located in the list"},
    MessageText{2, 155, "the index list could not be moved to or from the server"},
};

constexpr std::array kServerTexts = {
    MessageText{1, 44, "the server refused the script"},
    MessageText{1, 45, "a list of dimensions does not fit its room"},
    MessageText{1, 46, "a name or path cannot be written into a script"},
    MessageText{1, 47, "the server's reply could not be kept whole"},
};

constexpr bool Before(const MessageText &a, const MessageText &b) {
  return a.kind != b.kind ? a.kind < b.kind : a.message < b.message;
}
static_assert(std::is_sorted(kDataManagerTexts.begin(), kDataManagerTexts.end(), Before));
static_assert(std::is_sorted(kServerTexts.begin(), kServerTexts.end(), Before));

template <std::size_t N>
const char *Find(const std::array<MessageText, N> &texts, int16_t kind, uint16_t message) {
  const MessageText key{kind, message, nullptr};
  auto it = std::lower_bound(texts.begin(), texts.end(), key, Before);
  return it != texts.end() && it->kind == kind && it->message == message ? it->text : nullptr;
}

}  // namespace

const char *ErrorText(uint16_t library, int16_t kind, uint16_t message) {
  if (kind == -1) return "not enough memory";
  if (kind == 4) return "the server context could not be changed or read";
  if (library == kLibKDM || library == kLibKDC) {
    if (const char *text = Find(kServerTexts, kind, message)) return text;
  }
  return Find(kDataManagerTexts, kind, message);
}

}  // namespace bdm
