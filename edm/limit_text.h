// The LIMIT text of a window of entries: script lines that list element positions (1-based)
// of one dimension as items "v" or "v R w" for a run v..w (R the run word, string 327 of the
// server data manager), at most 79 characters a line, a line that the next continues ending
// in "-", 149 items in the first statement and 150 in each continuation statement (opened by
// a head of mode 2 before the line that holds its first item), and the empty-window text
// (string 328) for no entries. An NA entry is written as 0. Used by index lists and by the
// dimension functions that name the elements of a selection.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <kvbdm.h>

namespace edm::limit {

// Where the entries come from: a run of 0-based positions (NA -1), or, without one, the
// identity (entry j is j: a list of all elements).
struct Entries {
  const int32_t *data = nullptr;
  int32_t At(int32_t j) const { return data ? data[j] : j; }
};

// The two words of the text: the run word and the empty-window text (each at most 9
// characters, as the server data manager's strings are loaded).
struct Words {
  std::string run;
  std::string empty;
};
// Strings 327 and 328 of the server data manager's module.
Words LoadWords();

// Receives what the writer produces: head(mode) opens a statement (0) or a continuation (2);
// line(text) appends one line and answers false when it could not.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Head(int16_t mode) = 0;
  virtual bool Line(std::string_view text) = 0;
};

// Writes the text of entries start .. start + n - 1 (n >= 0; the caller has cut the window).
// 0 when written; else the step that failed: 1 the empty-window line, 2 a line inside, 3 the
// last line. Linear in n.
int Write(const Entries &entries, int32_t start, int32_t n, const Words &words, Sink &sink);

// Writes the text into a script with the heads of the dimension's slot-0 text line, reporting
// a failed line at 15545-15547 (0, 60). Status.
int16_t WriteToScript(const Entries &entries, int32_t start, int32_t n, HANDLE_REC_struct *nameText,
                      HANDLE_REC_struct *script);

}  // namespace edm::limit
