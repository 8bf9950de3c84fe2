// Font metrics for dialog units: the letters A-Z and a-z laid out in the template's font
// give the average character width ((width / 26 + 1) / 2), and the line height gives the
// vertical unit, at the screen's resolution.
#include "font_units.h"

#include <gtk/gtk.h>

#include <cstring>

namespace win::gtkui {

const char *FamilyFor(const char *face) {
  // The templates name the faces of another system; their look is a plain sans-serif.
  if (!face || !*face || std::strcmp(face, "MS Sans Serif") == 0 ||
      std::strcmp(face, "MS Shell Dlg") == 0 || std::strcmp(face, "Helv") == 0 ||
      std::strcmp(face, "System") == 0)
    return "Sans";
  return face;
}

FontUnits MeasureFont(const char *face, int points) {
  FontUnits u;
  if (points <= 0) points = 8;
  PangoFontMap *map = pango_cairo_font_map_get_default();
  PangoContext *context = pango_font_map_create_context(map);
  double dpi = 96.0;
  if (GdkScreen *screen = gdk_screen_get_default()) {
    double r = gdk_screen_get_resolution(screen);
    if (r > 0) dpi = r;
  }
  pango_cairo_context_set_resolution(context, dpi);
  PangoFontDescription *font = pango_font_description_new();
  pango_font_description_set_family(font, FamilyFor(face));
  pango_font_description_set_size(font, points * PANGO_SCALE);
  PangoLayout *layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  if (width > 0) u.baseX = (width / 26 + 1) / 2;
  if (height > 0) u.baseY = height;
  g_object_unref(layout);
  pango_font_description_free(font);
  g_object_unref(context);
  return u;
}

}  // namespace win::gtkui
