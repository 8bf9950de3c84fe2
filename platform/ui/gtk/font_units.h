// Dialog units of a template's font on this screen: the average width of the letters and
// the height of a line, measured with Pango the way the dialog manager measures its font.
#pragma once

namespace win::gtkui {

struct FontUnits {
  int baseX = 6;   // pixels per 4 horizontal dialog units
  int baseY = 13;  // pixels per 8 vertical dialog units
};

// `face` as the template names it (null: the toolkit's default face), `points` its size.
FontUnits MeasureFont(const char *face, int points);

// The face the widgets are drawn in for a template face: a family this system has, with the
// Windows faces of the templates mapped to the default sans-serif family.
const char *FamilyFor(const char *face);

}  // namespace win::gtkui
