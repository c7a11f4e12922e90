/*
 * Parses CSS colour text into straight RGBA bytes and prints colours back in the canvas's form. It
 * keeps gradient stops sorted as they are added and checks a pattern's repetition keyword.
 * PaintRows turns a PaintStyle into rows of premultiplied pixels. Its constructor does the one-off
 * work: it premultiplies a solid colour, copies gradient stops to floats and inverts the
 * transform. It also decides which of three ways fill() works. Gradient and pattern paint keep raw
 * pointers to the style's Gradient or Pattern, so those must outlive the PaintRows. When a stop
 * buffer cannot be allocated, the result is a failed flag or a failed Status rather than an abort.
 */
#include "raster/paint.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/composite.h"

namespace kindra {
namespace {

// One named colour: the lower-case name and its colour packed with red in the high byte, as
// parseColour unpacks it.
struct Named {
  const char* name;
  std::uint32_t rgb;
};

// The CSS named colours.
constexpr Named kNamed[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
    {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
    {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// Rounds half up, then clamps to 0…255. For example, 127.5 gives 128, −3 gives 0 and 300 gives
// 255.
std::uint8_t byteOf(double v) { return std::uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

// Only lower-case letters are accepted, because parseColour lowercases the whole text before
// parseHex sees it. Any other character gives −1, which parseHex treats as a failure.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes the text after '#'. The short forms repeat each digit by multiplying by 17, so 'a' (10)
// becomes 170. When no alpha is given, alpha is 255.
std::optional<Rgba> parseHex(std::string_view h) {
  int d[8] = {};
  // The length check comes before the loop, so the digit index never runs past d's eight slots.
  if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return std::nullopt;
  for (std::size_t i = 0; i < h.size(); ++i)
    if ((d[i] = hexDigit(h[i])) < 0) return std::nullopt;
  if (h.size() <= 4) {
    Rgba c{std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17), 255};
    if (h.size() == 4) c.a = std::uint8_t(d[3] * 17);
    return c;
  }
  Rgba c{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]), std::uint8_t(d[4] * 16 + d[5]), 255};
  if (h.size() == 8) c.a = std::uint8_t(d[6] * 16 + d[7]);
  return c;
}

// A parsed number. percent tells the caller to scale it: by 1/100 for alpha, saturation and
// lightness, or by 255/100 for rgb channels.
struct Token {
  double value;
  bool percent;
};

// A number with an optional "%" or "deg"; the whole token must be used.
std::optional<Token> number(std::string_view t) {
  if (t.empty()) return std::nullopt;
  std::string s(t);
  bool percent = false;
  // '%' is checked first. A "deg" suffix is dropped without any flag, so hsl reads the number as
  // degrees. A bare "deg" (three characters) is not stripped, and strtod then rejects it.
  if (s.back() == '%') percent = true, s.pop_back();
  else if (s.size() > 3 && s.compare(s.size() - 3, 3, "deg") == 0) s.resize(s.size() - 3);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod must consume every character, so "12px" fails at 'p'. Infinite and NaN results are
  // rejected as well.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return Token{v, percent};
}

// t is the hue shifted by up to ±1/3 from h in [0, 1). One wrap brings it back into [0, 1], then
// it follows a piecewise ramp between p and q.
double hueToRgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

// name and body arrive lowercased and trimmed from parseColour. For example, "255 0 0 / 50%"
// yields the arguments 255, 0, 0 and 50% with slash set, and "255, 0, 0, 0.5" yields the same four
// arguments by commas.
std::optional<Rgba> parseFunction(std::string_view name, std::string_view body) {
  const bool hsl = name == "hsl" || name == "hsla";
  if (!hsl && name != "rgb" && name != "rgba") return std::nullopt;
  // Split on commas, or on spaces with an optional "/" before alpha.
  std::vector<std::string> args;
  std::string cur;
  // The presence of any comma fixes the syntax for the whole body. So "1, 2 3" splits into "1" and
  // "2 3", and number() then rejects "2 3".
  const bool commas = body.find(',') != std::string_view::npos;
  bool slash = false;
  auto flush = [&] {
    if (!cur.empty()) args.push_back(cur), cur.clear();
  };
  for (char ch : body) {
    // In the space form, runs of blanks only flush an empty cur, which flush ignores, so repeated
    // separators collapse into one.
    if (commas ? ch == ',' : (ch == ' ' || ch == '\t' || ch == '/')) {
      if (commas) {
        // trim
        while (!cur.empty() && cur.back() == ' ') cur.pop_back();
        // An empty argument between commas, as in "1,,2", fails.
        if (cur.empty()) return std::nullopt;
      }
      flush();
      if (!commas && ch == '/') {
        // '/' may appear once, and only after exactly three arguments, so "1 2 / 3 4" fails.
        if (slash || args.size() != 3) return std::nullopt;
        slash = true;
      }
    } else if (!(commas && ch == ' ' && cur.empty())) {
      // In the comma form, a leading blank of an argument is skipped by the test above, and
      // trailing blanks are trimmed at the comma.
      cur.push_back(ch);
    }
  }
  while (!cur.empty() && cur.back() == ' ') cur.pop_back();
  flush();
  if (args.size() != 3 && args.size() != 4) return std::nullopt;
  // In the space form, a fourth argument must follow the slash, so "1 2 3 4" fails.
  if (!commas && args.size() == 4 && !slash) return std::nullopt;
  Token t[4];
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = number(args[i]);
    if (!v) return std::nullopt;
    t[i] = *v;
  }
  double alpha = 1;
  // Alpha is clamped to 0…1. For example, "50%" gives 0.5, which byteOf(127.5) turns into 128 at
  // the end.
  if (args.size() == 4) alpha = std::clamp(t[3].percent ? t[3].value / 100 : t[3].value, 0.0, 1.0);
  Rgba c;
  if (hsl) {
    // The hue is in degrees and wraps. For example, −120 gives fmod −120, which is −1/3 and
    // becomes 2/3 after adding 1.
    double h = std::fmod(t[0].value, 360.0) / 360.0;
    if (h < 0) h += 1;
    const double s = std::clamp(t[1].value / 100, 0.0, 1.0), l = std::clamp(t[2].value / 100, 0.0, 1.0);
    // Worked example: with l = 0.5 and s = 1, q = 1 and p = 0. At h = 0, red gets q (255), green
    // gets p (0) and blue, whose t wraps to 2/3, gets p (0).
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    c = {byteOf(255 * hueToRgb(p, q, h + 1.0 / 3)), byteOf(255 * hueToRgb(p, q, h)),
         byteOf(255 * hueToRgb(p, q, h - 1.0 / 3)), 255};
  } else {
    // A percentage is scaled to 255, so 50% becomes 127.5 and rounds to 128. Out-of-range values
    // clamp, so 300 becomes 255.
    auto channel = [](Token v) { return byteOf(v.percent ? v.value * 255 / 100 : v.value); };
    c = {channel(t[0]), channel(t[1]), channel(t[2]), 255};
  }
  c.a = byteOf(alpha * 255);
  return c;
}

}  // namespace

// Lowercases the text and trims CSS whitespace. It then tries, in order: hex, "transparent",
// function syntax, then the named table. Empty or all-blank text gives nullopt.
std::optional<Rgba> parseColour(std::string_view text) {
  std::string s;
  for (char ch : text) s.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
  const auto b = s.find_first_not_of(" \t\n\r\f"), e = s.find_last_not_of(" \t\n\r\f");
  if (b == std::string::npos) return std::nullopt;
  s = s.substr(b, e + 1 - b);
  if (s[0] == '#') return parseHex(std::string_view(s).substr(1));
  if (s == "transparent") return Rgba{0, 0, 0, 0};
  const auto open = s.find('(');
  if (open != std::string::npos) {
    // After trimming, the function must end with ')', so "rgb(1,2,3) x" fails. Trailing blanks
    // before '(' are dropped, so "rgb (1,2,3)" is accepted.
    if (s.back() != ')') return std::nullopt;
    std::string_view name = std::string_view(s).substr(0, open);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The body is the text between '(' and the final ')'.
    std::string_view body = std::string_view(s).substr(open + 1, s.size() - open - 2);
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    return parseFunction(name, body);
  }
  // A linear scan for an exact match against the lowercased text.
  for (const Named& n : kNamed)
    if (s == n.name) return Rgba{std::uint8_t(n.rgb >> 16), std::uint8_t(n.rgb >> 8), std::uint8_t(n.rgb), 255};
  return std::nullopt;
}

std::string colourText(Rgba c) {
  // 64 bytes hold "rgba(255, 255, 255, " plus an alpha of at most eight characters.
  char buf[64];
  if (c.a == 255) {
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  } else {
    // The shortest alpha that reads back as the same byte, as browsers print it.
    std::string alpha;
    // For a = 128, one digit gives "0.5", and 0.5·255 = 127.5 rounds back to 128, so "0.5" is
    // used. For a = 127, "0.5" gives 128 and fails, and so does "0.50". Three digits give "0.498",
    // which reads back as 127.
    for (int digits = 1; digits <= 6; ++digits) {
      char a[16];
      std::snprintf(a, sizeof a, "%.*f", digits, c.a / 255.0);
      if (byteOf(std::strtod(a, nullptr) * 255) == c.a) {
        alpha = a;
        break;
      }
    }
    while (alpha.size() > 1 && alpha.back() == '0') alpha.pop_back();
    if (!alpha.empty() && alpha.back() == '.') alpha.pop_back();
    std::snprintf(buf, sizeof buf, "rgba(%d, %d, %d, %s)", c.r, c.g, c.b, alpha.c_str());
  }
  return buf;
}

// Nothing is checked here; a gradient with equal points is left for PaintRows to paint as nothing.
Gradient Gradient::linear(double x0, double y0, double x1, double y1) {
  Gradient g;
  g.kind_ = Kind::Linear;
  g.x0 = x0, g.y0 = y0, g.x1 = x1, g.y1 = y1;
  return g;
}

Result<Gradient> Gradient::radial(double x0, double y0, double r0, double x1, double y1, double r1) {
  if (r0 < 0 || r1 < 0) {
    char buf[96];
    // When both radii are negative, r0 is the one reported.
    std::snprintf(buf, sizeof buf, "The %s radius provided (%g) is negative.", r0 < 0 ? "r0" : "r1", r0 < 0 ? r0 : r1);
    return Status::failure(buf);
  }
  Gradient g;
  g.kind_ = Kind::Radial;
  g.x0 = x0, g.y0 = y0, g.r0 = r0, g.x1 = x1, g.y1 = y1, g.r1 = r1;
  return g;
}

Status Gradient::addColorStop(double offset, std::string_view colour) {
  // The condition is written negated so that a NaN offset also fails.
  if (!(offset >= 0 && offset <= 1)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "The provided value (%g) is outside the range (0.0, 1.0).", offset);
    return Status::failure(buf);
  }
  const auto c = parseColour(colour);
  if (!c) return Status::failure("The value provided ('" + std::string(colour) + "') could not be parsed as a color.");
  if (!insert(offset, *c)) return Status::failure("There is not enough memory for another colour stop.");
  return {};
}

// The silent form: an out-of-range or NaN offset is dropped, and a memory failure is only recorded
// in failed_, which PaintRows checks.
void Gradient::addColorStop(double offset, Rgba colour) {
  if (!(offset >= 0 && offset <= 1)) return;
  if (!insert(offset, colour)) failed_ = true;
}

// upper_bound finds the first stop with a greater offset, so equal offsets go after the existing
// ones. Example: with stops 0, 0.5 and 1, adding 0.5 gives at = 2. push_back makes [0, 0.5, 1,
// 0.5new], and rotate moves the new stop to index 2.
bool Gradient::insert(double offset, Rgba colour) {
  const std::size_t at = std::size_t(std::upper_bound(stops_.begin(), stops_.end(), offset,
                                                      [](double o, const ColorStop& s) { return o < s.offset; }) -
                                     stops_.begin());
  if (!stops_.push_back({offset, colour})) return false;
  std::rotate(stops_.begin() + at, stops_.end() - 1, stops_.end());
  return true;
}

// The members start from their defaults and assignment fills them in.
Gradient::Gradient(const Gradient& other) { *this = other; }

Gradient& Gradient::operator=(const Gradient& other) {
  if (this == &other) return *this;
  x0 = other.x0, y0 = other.y0, r0 = other.r0, x1 = other.x1, y1 = other.y1, r1 = other.r1;
  kind_ = other.kind_;
  stops_.clear();
  // A failed source, or an append that runs out of memory, marks this copy failed.
  failed_ = other.failed_ || !stops_.append(other.stops_.data(), other.stops_.size());
  return *this;
}

Result<Pattern> Pattern::make(const Surface& image, std::string_view repetition) {
  Repetition r;
  // An empty repetition counts as "repeat".
  if (repetition.empty() || repetition == "repeat") r = Repetition::Repeat;
  else if (repetition == "repeat-x") r = Repetition::RepeatX;
  else if (repetition == "repeat-y") r = Repetition::RepeatY;
  else if (repetition == "no-repeat") r = Repetition::NoRepeat;
  else return Status::failure("The provided type ('" + std::string(repetition) + "') is not one of 'repeat', 'no-repeat', 'repeat-x', or 'repeat-y'.");
  return Pattern(image, r);
}

// ---- Paint rows ----

PaintRows::PaintRows(const PaintStyle& style, const Matrix& ctm, bool smoothing) : smoothing_(smoothing) {
  // A solid colour is premultiplied once here; fill() then only replicates these four bytes.
  if (style.kind == PaintStyle::Kind::Colour) {
    const Rgba c = style.colour;
    solidPremul_[0] = premultiply(c.r, c.a), solidPremul_[1] = premultiply(c.g, c.a);
    solidPremul_[2] = premultiply(c.b, c.a), solidPremul_[3] = c.a;
    return;
  }
  // A gradient kind with a null pointer falls through, and the paint stays solid transparent.
  if (style.kind == PaintStyle::Kind::Gradient && style.gradient) {
    const Gradient& g = *style.gradient;
    const bool degenerate = g.kind() == Gradient::Kind::Linear
                                ? (g.x0 == g.x1 && g.y0 == g.y1)
                                : (g.x0 == g.x1 && g.y0 == g.y1 && g.r0 == g.r1);
    const auto inv = ctm.inverse();
    // A failed gradient sets ok_ false, so the caller must refuse the draw.
    if (g.failed()) {
      ok_ = false;
      return;
    }
    // Equal points or circles, no stops, or a singular transform all leave solid_ true with zero
    // bytes, which is the transparent "nothing".
    if (degenerate || g.stops().empty() || !inv) return;
    // Reserving here means the push_backs below cannot fail.
    if (!stops_.reserve(g.stops().size())) {
      ok_ = false;
      return;
    }
    gradient_ = &g;
    inverse_ = *inv;
    // Only a linear gradient can be opaque; a radial one leaves pixels reached by no circle
    // transparent.
    opaque_ = g.kind() == Gradient::Kind::Linear;
    for (const ColorStop& s : g.stops()) {
      (void)stops_.push_back({float(s.offset), s.colour.r / 255.0f, s.colour.g / 255.0f, s.colour.b / 255.0f,
                              s.colour.a / 255.0f});  // reserved above
      opaque_ = opaque_ && s.colour.a == 255;
    }
    solid_ = false;
    return;
  }
  if (style.kind == PaintStyle::Kind::Pattern && style.pattern) {
    const Pattern& p = *style.pattern;
    const auto inv = multiply(ctm, p.transform()).inverse();
    // A singular combined transform leaves the paint solid transparent.
    if (!inv) return;
    pattern_ = &p;
    inverse_ = *inv;
    solid_ = false;
  }
}

// Dispatches on which pointer the constructor set. The solid case copies the premultiplied bytes
// as one 32-bit word per pixel.
void PaintRows::fill(int y, int x, int n, std::uint8_t* out) const {
  if (gradient_) return fillGradient(y, x, n, out);
  if (pattern_) return fillPattern(y, x, n, out);
  std::uint32_t v;
  std::memcpy(&v, solidPremul_, 4);
  for (int i = 0; i < n; ++i) std::memcpy(out + std::size_t(i) * 4, &v, 4);
}

namespace {

// Skia's 8×8 ordered dither for pixel (x, y), in [−63/128, 63/128] units of 1/255.
inline float ditherAt(unsigned x, unsigned y) {
  // Three bits each of x and of x^y are interleaved into M in 0…63, then mapped in steps of 2/128.
  // For example, (0, 0) gives M = 0, which is −63/128, and (1, 0) gives M = 48, which is 33/128.
  const unsigned X = x, Y = y ^ x;
  const unsigned M = (Y & 1) << 5 | (X & 1) << 4 | (Y & 2) << 2 | (X & 2) << 1 | (Y & 4) >> 1 | (X & 4) >> 2;
  return float(M) * (2 / 128.0f) - 63 / 128.0f;
}

// v in [0, 1] → round(v·255), halves to even (the magic constant leaves the integer in the low
// bits of the float's mantissa under the default rounding mode; no libm call, vectorisable).
inline std::uint32_t unormBits(float v) {
  // Example: v = 0.5 gives 127.5 + 12582912. This rounds to even, to 12583040, whose low byte
  // holds 128. The caller's clamps keep v·255 within 0…255, so the result fits in eight bits.
  const float r = v * 255.0f + 12582912.0f;  // 1.5 · 2²³
  std::uint32_t bits;
  std::memcpy(&bits, &r, 4);
  return bits & 0xff;
}

}  // namespace

void PaintRows::fillGradient(int y, int x, int n, std::uint8_t* out) const {
  const Gradient& g = *gradient_;
  const Matrix& m = inverse_;
  // The pixel centre. The inverse maps the device point (x, y) to (a·x + c·y + e, b·x + d·y + f).
  const double py = y + 0.5;
  const int count = int(stops_.size());
  const Stop* st = stops_.data();
  // Linear: t = ((p − p0)·d) / |d|². len2 is non-zero because the constructor rejected equal
  // points.
  const double dxg = g.x1 - g.x0, dyg = g.y1 - g.y0, len2 = dxg * dxg + dyg * dyg;
  const double cdx = g.x1 - g.x0, cdy = g.y1 - g.y0, dr = g.r1 - g.r0;
  // qa is the ω² coefficient of the radial equation, |c1 − c0|² − (r1 − r0)².
  const double qa = cdx * cdx + cdy * cdy - dr * dr;
  // Linear: t is affine along the row.
  const double tRow = ((m.c * py + m.e - g.x0) * dxg + (m.d * py + m.f - g.y0) * dyg) / len2;
  const double tStep = (m.a * dxg + m.b * dyg) / len2;
  // Blocks start 64 pixels apart, and the dither depends only on the low three bits of x, so D is
  // computed once per row.
  constexpr int kBlock = 64;  // a multiple of the dither's period, 8
  alignas(16) float R[kBlock], G[kBlock], B[kBlock], A[kBlock], D[kBlock], T[kBlock];
  // The dither of this row, the same for every block.
  for (int i = 0; i < kBlock; ++i) D[i] = ditherAt(unsigned(x + i), unsigned(y)) * (1 / 255.0f);
  // The colour at t: the first or last stop's beyond the ends, else a blend within the
  // interval from the last stop at or before t to the next (later) one.
  auto region = [&](float tf) { return tf <= st[0].offset ? -1 : tf >= st[count - 1].offset ? count : 0; };
  auto flat = [&](const Stop& s0, int from, int to) {
    for (int i = from; i < to; ++i) R[i] = s0.r, G[i] = s0.g, B[i] = s0.b, A[i] = s0.a;
  };
  auto blend = [&](int k, int from, int to) {
    const Stop& s0 = st[k];
    const Stop& s1 = st[k + 1];
    // interval leaves st[k].offset ≤ t < st[k+1].offset, so the denominator is positive.
    const float scale = 1.0f / (s1.offset - s0.offset);
    for (int i = from; i < to; ++i) {
      const float f = (T[i] - s0.offset) * scale;
      R[i] = s0.r + (s1.r - s0.r) * f, G[i] = s0.g + (s1.g - s0.g) * f;
      B[i] = s0.b + (s1.b - s0.b) * f, A[i] = s0.a + (s1.a - s0.a) * f;
    }
  };
  // The search walks from the previous k, which is cheap because t changes slowly along a row.
  // With stops 0, 0.5, 0.5 and 1, t = 0.5 gives k = 2, so the colour jumps at the repeated offset.
  auto interval = [&](float tf, int k) {
    while (k > 0 && st[k].offset > tf) --k;
    while (k + 1 < count && st[k + 1].offset <= tf) ++k;
    return k;
  };
  // k carries over between blocks and pixels as the starting guess for interval.
  int k = 0;
  for (int base = 0; base < n; base += kBlock) {
    const int count8 = std::min(kBlock, n - base);
    if (g.kind() == Gradient::Kind::Linear) {
      // t at the block's first pixel in double, then float steps (error far below a colour unit).
      const float t0 = float(tRow + tStep * (double(x + base) + 0.5)), dt = float(tStep);
      for (int i = 0; i < count8; ++i) T[i] = t0 + dt * float(i);
      // Runs of pixels in one region. T is monotonic (float rounding keeps it so), so each run
      // is contiguous and its end is found by bisection.
      auto runEnd = [&](int i, auto inside) {
        // The caller guarantees inside(T[i]). The result is the first index in (i, count8] whose t
        // is not inside, or count8.
        int lo = i + 1, hi = count8;  // inside(T[lo − 1]); the end lies in [lo, hi]
        while (lo < hi) {
          const int mid = (lo + hi) / 2;
          if (inside(T[mid])) lo = mid + 1;
          else hi = mid;
        }
        return lo;
      };
      // Each pass fills a run [i, j) with j > i, so the loop always advances.
      for (int i = 0; i < count8;) {
        const int r = region(T[i]);
        if (r != 0) {
          const int j = runEnd(i, [&](float t) { return region(t) == r; });
          // Padding: t at or below the first offset takes the first stop's colour, and t at or
          // above the last takes the last stop's.
          flat(r < 0 ? st[0] : st[count - 1], i, j);
          i = j;
          continue;
        }
        k = interval(T[i], k);
        const float lo = st[k].offset, hi = st[k + 1].offset;
        // The run lasts while t stays in this stop interval [lo, hi).
        const int j = runEnd(i, [&](float t) { return t >= lo && t < hi; });
        blend(k, i, j);
        i = j;
      }
    } else {
      for (int i = 0; i < count8; ++i) {
        const int px = x + base + i;
        const double u = m.a * (px + 0.5) + m.c * py + m.e, v = m.b * (px + 0.5) + m.d * py + m.f;
        // |p − c0 − ω·cd|² = (r0 + ω·dr)²: a·ω² − 2b·ω + c = 0; the largest ω with r(ω) ≥ 0.
        const double pdx = u - g.x0, pdy = v - g.y0;
        // Expanding |p − c0 − ω·cd|² = (r0 + ω·dr)² gives a = qa, b and c as written.
        const double b = pdx * cdx + pdy * cdy + g.r0 * dr, c = pdx * pdx + pdy * pdy - g.r0 * g.r0;
        bool visible = false;
        double t = 0;
        // With qa = 0 the equation is linear: −2b·ω + c = 0, so ω = c / 2b. With b also 0 there is
        // no solution, and the pixel stays transparent.
        if (qa == 0) {
          if (b != 0) {
            const double w = c / (2 * b);
            if (g.r0 + w * dr >= 0) t = w, visible = true;
          }
        } else {
          const double disc = b * b - qa * c;
          if (disc >= 0) {
            const double sq = std::sqrt(disc);
            // The larger root is preferred; the smaller one is used only when the larger gives a
            // negative radius.
            double w1 = (b + sq) / qa, w2 = (b - sq) / qa;
            if (w1 < w2) std::swap(w1, w2);
            if (g.r0 + w1 * dr >= 0) t = w1, visible = true;
            else if (g.r0 + w2 * dr >= 0) t = w2, visible = true;
          }
        }
        // Pixels that no circle reaches are left transparent, and their T is never read.
        if (!visible || !std::isfinite(t)) {
          R[i] = G[i] = B[i] = A[i] = 0;
          continue;
        }
        T[i] = float(t);
        const int r = region(T[i]);
        if (r != 0) {
          flat(r < 0 ? st[0] : st[count - 1], i, i + 1);
        } else {
          k = interval(T[i], k);
          blend(k, i, i + 1);
        }
      }
    }
    // Premultiply, dither the colour (not alpha), clamp to [0, a] and round to nearest even.
    std::uint8_t* o = out + std::size_t(base) * 4;
    alignas(16) std::uint32_t packed[kBlock];
    for (int i = 0; i < count8; ++i) {
      const float al = A[i];
      // Colour is multiplied by alpha and dithered, then clamped to [0, alpha] so a premultiplied
      // channel never exceeds alpha. Alpha itself is not dithered.
      const float r = std::min(std::max(R[i] * al + D[i], 0.0f), al);
      const float gg = std::min(std::max(G[i] * al + D[i], 0.0f), al);
      const float bb = std::min(std::max(B[i] * al + D[i], 0.0f), al);
      packed[i] = unormBits(r) | unormBits(gg) << 8 | unormBits(bb) << 16 | unormBits(al) << 24;
    }
    // Packing R into the low byte gives the memory order R, G, B, A only on little-endian targets.
    static_assert(std::endian::native == std::endian::little, "packs RGBA as R | G << 8 | …");
    std::memcpy(o, packed, std::size_t(count8) * 4);
  }
}

void PaintRows::fillPattern(int y, int x, int n, std::uint8_t* out) const {
  const Surface& img = pattern_->image();
  const int w = img.width(), h = img.height();
  // A row ty lives in band ty >> kBandShift at row ty & (kBandRows − 1). This mask needs kBandRows
  // to equal 1 << kBandShift.
  const std::uint8_t* const* bands = img.bandData();
  const std::size_t stride = std::size_t(w) * 4;
  const Repetition rep = pattern_->repetition();
  const bool wrapX = rep == Repetition::Repeat || rep == Repetition::RepeatX;
  const bool wrapY = rep == Repetition::Repeat || rep == Repetition::RepeatY;
  const Matrix& m = inverse_;
  const double py = y + 0.5;
  // Texel (tx, ty) premultiplied into p (floats 0…255); false when outside a non-repeating side.
  auto texel = [&](long long tx, long long ty, float* p) {
    // The double modulo wraps negatives. For example, tx = −1 with w = 4 gives −1 % 4 = −1, and
    // then (−1 + 4) % 4 = 3.
    if (wrapX) tx = ((tx % w) + w) % w;
    else if (tx < 0 || tx >= w) return false;
    if (wrapY) ty = ((ty % h) + h) % h;
    else if (ty < 0 || ty >= h) return false;
    const std::uint8_t* q = bands[ty >> kBandShift] + std::size_t(ty & (kBandRows - 1)) * stride + std::size_t(tx) * 4;
    const float a = q[3] * (1 / 255.0f);
    // Each texel is premultiplied in float before blending, so the colour of a transparent texel
    // adds nothing.
    p[0] = q[0] * a, p[1] = q[1] * a, p[2] = q[2] * a, p[3] = q[3];
    return true;
  };
  for (int i = 0; i < n; ++i) {
    const double px = x + i + 0.5;
    double u = m.a * px + m.c * py + m.e, v = m.b * px + m.d * py + m.f;
    // Clamping keeps the floor results inside the range of long long when they are converted
    // below.
    u = std::clamp(u, -1e15, 1e15), v = std::clamp(v, -1e15, 1e15);
    std::uint8_t* o = out + std::size_t(i) * 4;
    float acc[4] = {0, 0, 0, 0};
    if (!smoothing_) {
      // Nearest sampling uses the texel containing the sample point. Outside a non-repeating side,
      // acc stays zero, which is transparent.
      texel((long long)std::floor(u), (long long)std::floor(v), acc);
    } else {
      // Shifting by half a texel puts texel centres on integers. For example, u = 2.5 gives su = 2
      // and wx = 0, so all the weight goes to texel 2. Bit 0 of k steps x and bit 1 steps y.
      // Missing texels add nothing, which fades the edges of non-repeating sides.
      const double su = u - 0.5, sv = v - 0.5;
      const double fu = std::floor(su), fv = std::floor(sv);
      const float wx = float(su - fu), wy = float(sv - fv);
      const long long tx = (long long)fu, ty = (long long)fv;
      const float wts[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
      for (int k = 0; k < 4; ++k) {
        float p[4];
        if (texel(tx + (k & 1), ty + (k >> 1), p))
          for (int c = 0; c < 4; ++c) acc[c] += wts[k] * p[c];
      }
    }
    // Colour channels are clamped to the accumulated alpha and rounded half up.
    const float a = std::clamp(acc[3], 0.0f, 255.0f);
    for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(std::clamp(acc[c], 0.0f, a) + 0.5f);
    o[3] = std::uint8_t(a + 0.5f);
  }
}

}  // namespace kindra
