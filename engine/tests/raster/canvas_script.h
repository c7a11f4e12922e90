/*
 * Each script line is an operation name followed by whitespace-separated arguments. The arguments
 * are kept both as strings and as strtod numbers, then passed to the matching Context2D setter,
 * path, transform or draw call. Images for patterns and drawImage are looked up by name in the
 * given map. Replay stops at the first unknown call or failed status, and the optional callback
 * brackets each drawing call.
 */
#pragma once
// Replays a script of canvas calls (the format of oracle/paths_cases.mjs) on a Context2D. Shared
// by the oracle test, the pinned path outputs and the WebAssembly check.
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "raster/context.h"

namespace kindra::testing {

// Calls that draw (fill, stroke, the rectangles, drawImage).
inline bool drawsPixels(const std::string& op) {
  // clearRect counts as drawing too, since it changes pixels.
  return op == "fill" || op == "stroke" || op == "fillRect" || op == "strokeRect" || op == "clearRect" ||
         op == "drawImage";
}

// False (with the line in `error`) for an unknown call or a failed draw. `aroundDraw`, when
// given, is called just before (true) and after (false) every call that draws.
inline bool runCanvasScript(Context2D& ctx, std::string_view script, const std::map<std::string, Surface>& images,
                            std::string* error = nullptr,
                            const std::function<void(bool before)>& aroundDraw = nullptr) {
  std::istringstream lines{std::string(script)};
  std::string line;
  // The lambda captures line by reference, so the message names the line being replayed; because
  // it returns false, each branch can end the replay with return fail(...).
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + line;
    return false;
  };
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string op;
    // Blank lines and backdrop lines are skipped rather than treated as unknown calls.
    if (!(in >> op) || op == "backdrop") continue;
    std::vector<std::string> a;
    for (std::string t; in >> t;) a.push_back(t);
    std::vector<double> n;
    // Every token is also converted to a number; a word such as fill or a colour becomes 0, which
    // does no harm because those positions are only ever read from a.
    for (const std::string& t : a) n.push_back(std::strtod(t.c_str(), nullptr));
    // Even-odd applies only when the first argument is exactly evenodd; no argument means nonzero.
    auto rule = [&] { return !a.empty() && a[0] == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero; };
    Status s;
    const bool draws = drawsPixels(op);
    if (draws && aroundDraw) aroundDraw(true);
    if (op == "gradient") {
      std::shared_ptr<Gradient> g;
      std::size_t at;
      // Example: gradient fill linear 0 0 10 0 0 red 1 blue reads its stops from a[6], giving (0,
      // red) and (1, blue); radial takes six coordinates, so its stops start at a[8]. The loop
      // test ignores a trailing offset that has no colour.
      if (a[1] == "linear") {
        g = std::make_shared<Gradient>(Gradient::linear(n[2], n[3], n[4], n[5]));
        at = 6;
      } else {
        auto r = Gradient::radial(n[2], n[3], n[4], n[5], n[6], n[7]);
        if (!r.ok()) return fail(r.error());
        g = std::make_shared<Gradient>(r.value());
        at = 8;
      }
      for (; at + 1 < a.size(); at += 2)
        if (Status c = g->addColorStop(n[at], a[at + 1]); !c.ok()) return fail(c.message());
      // Converting to a pointer to const selects the gradient overload of the style setters.
      if (a[0] == "fill") ctx.setFillStyle(std::shared_ptr<const Gradient>(g));
      else ctx.setStrokeStyle(std::shared_ptr<const Gradient>(g));
    } else if (op == "pattern") {
      // a[1] names the image and a[2] is the repetition; std::map::at throws for a name that is
      // not in images. Nine or more tokens add a six-number transform taken from n[3].
      auto p = Pattern::make(images.at(a[1]), a[2]);
      if (!p.ok()) return fail(p.error());
      auto pat = std::make_shared<Pattern>(p.value());
      if (a.size() >= 9) pat->setTransform({n[3], n[4], n[5], n[6], n[7], n[8]});
      if (a[0] == "fill") ctx.setFillStyle(std::shared_ptr<const Pattern>(pat));
      else ctx.setStrokeStyle(std::shared_ptr<const Pattern>(pat));
    } else if (op == "fillStyle") {
      ctx.setFillStyle(a[0]);
    } else if (op == "strokeStyle") {
      ctx.setStrokeStyle(a[0]);
    } else if (op == "lineCap") {
      ctx.setLineCap(a[0]);
    } else if (op == "lineJoin") {
      ctx.setLineJoin(a[0]);
    } else if (op == "shadowColor") {
      ctx.setShadowColor(a[0]);
    } else if (op == "globalCompositeOperation") {
      ctx.setGlobalCompositeOperation(a[0]);
    } else if (op == "lineWidth") {
      ctx.setLineWidth(n[0]);
    } else if (op == "miterLimit") {
      ctx.setMiterLimit(n[0]);
    } else if (op == "lineDashOffset") {
      ctx.setLineDashOffset(n[0]);
    } else if (op == "shadowBlur") {
      ctx.setShadowBlur(n[0]);
    } else if (op == "shadowOffsetX") {
      ctx.setShadowOffsetX(n[0]);
    } else if (op == "shadowOffsetY") {
      ctx.setShadowOffsetY(n[0]);
    } else if (op == "globalAlpha") {
      ctx.setGlobalAlpha(n[0]);
    } else if (op == "imageSmoothingEnabled") {
      // Only the token 1 enables smoothing.
      ctx.setImageSmoothingEnabled(a[0] == "1");
    } else if (op == "setLineDash") {
      s = ctx.setLineDash(n);
    } else if (op == "setTransform") {
      ctx.setTransform(n[0], n[1], n[2], n[3], n[4], n[5]);
    } else if (op == "translate") {
      ctx.translate(n[0], n[1]);
    } else if (op == "rotate") {
      ctx.rotate(n[0]);
    } else if (op == "scale") {
      ctx.scale(n[0], n[1]);
    } else if (op == "save") {
      ctx.save();
    } else if (op == "restore") {
      ctx.restore();
    } else if (op == "beginPath") {
      ctx.beginPath();
    } else if (op == "closePath") {
      ctx.closePath();
    } else if (op == "moveTo") {
      ctx.moveTo(n[0], n[1]);
    } else if (op == "lineTo") {
      ctx.lineTo(n[0], n[1]);
    } else if (op == "quadraticCurveTo") {
      ctx.quadraticCurveTo(n[0], n[1], n[2], n[3]);
    } else if (op == "bezierCurveTo") {
      ctx.bezierCurveTo(n[0], n[1], n[2], n[3], n[4], n[5]);
    } else if (op == "arc") {
      // An optional sixth token of 1 sets anticlockwise.
      s = ctx.arc(n[0], n[1], n[2], n[3], n[4], a.size() > 5 && a[5] == "1");
    } else if (op == "arcTo") {
      s = ctx.arcTo(n[0], n[1], n[2], n[3], n[4]);
    } else if (op == "ellipse") {
      s = ctx.ellipse(n[0], n[1], n[2], n[3], n[4], n[5], n[6], a.size() > 7 && a[7] == "1");
    } else if (op == "rect") {
      ctx.rect(n[0], n[1], n[2], n[3]);
    } else if (op == "fill") {
      s = ctx.fill(rule());
    } else if (op == "stroke") {
      s = ctx.stroke();
    } else if (op == "clip") {
      s = ctx.clip(rule());
    } else if (op == "fillRect") {
      s = ctx.fillRect(n[0], n[1], n[2], n[3]);
    } else if (op == "strokeRect") {
      s = ctx.strokeRect(n[0], n[1], n[2], n[3]);
    } else if (op == "clearRect") {
      s = ctx.clearRect(n[0], n[1], n[2], n[3]);
    } else if (op == "drawImage") {
      const Surface& img = images.at(a[0]);
      // a[0] is the image name, so its n[0] is unused; two numbers place the image, and four also
      // size it.
      s = a.size() >= 5 ? ctx.drawImage(img, n[1], n[2], n[3], n[4]) : ctx.drawImage(img, n[1], n[2]);
    } else {
      return fail("unknown call");
    }
    // Calls that report no status leave s as constructed; a failed draw returns here, before
    // aroundDraw(false) is called.
    if (!s.ok()) return fail(s.message());
    if (draws && aroundDraw) aroundDraw(false);
  }
  return true;
}

}  // namespace kindra::testing
