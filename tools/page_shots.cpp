// Screenshots of every page of the game (frontend/page_tour.h) at several screen sizes, drawn
// by the game's renderer in an offscreen window, and contact sheets that tile them with their
// names. Needs only what scripts/install-deps installs:
//   SDL_VIDEODRIVER=offscreen build/tools/page_shots OUT_DIR [--sheet-dir DIR] [--only NAME]
//                                                     [--sheets-only]
// --sheets-only tiles the pictures already in OUT_DIR without drawing any.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_page_tour.h"
#include "core/game_states.h"
#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "frontend/page_tour.h"
#include "platform/log.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;
using engine::Bitmap;
using engine::Color;

// The text from name(), such as "1280x720", is part of each picture's file name. main writes the
// files with it and Sheet looks them up with it, so a change to its form leaves earlier pictures
// unfound by --sheets-only.
struct Size {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
// The order here is the order of drawing and of the columns on a sheet.
const Size kSizes[] = {{1280, 720}, {2400, 1080}, {1024, 768}};

// Builds a whole game in a world of its own, enters one page, steps one frame and saves it. The
// world goes at every return, so no page sees the objects of the one before, while the window is
// the caller's and serves many calls. On false, `why` is left to the step that failed to fill.
bool Shoot(engine::Window& window, const PageState& state, const std::string& file,
           const std::string& scratch, std::string* why) {
    // The same page is shot once per size under the same prefs name, so the file of the previous
    // size has to go first. Removing a file that isn't there is no error.
    const std::string prefs = scratch + "/" + state.name + ".db";
    fs::remove(prefs);
    // Each picture as a fresh start of the game would leave the state.
    GlobalVariables::RestoreStartValues();
    GameStates::Clear();
    engine::World world;
    world.MakeActive();
    GameServicesOptions options{prefs, false, ""};
    // A fixed seed, so that runs can be compared with each other.
    options.seed = 7;
    InstallGameServices(world, options);
    // The page must know its size before state.enter builds it and the step lays it out.
    world.Get<engine::UISystem>()->SetScreenSize(window.size());
    auto renderer = engine::Renderer::Create(window, {}, why);
    if (!renderer) return false;
    // The world owns the renderer from here on and `renderer` is empty, so the rest goes through
    // `r`.
    engine::Renderer& r = world.Provide(std::move(renderer));
    if (!state.enter(world, why)) return false;
    world.Step(1.0 / 60.0);
    // The back buffer holds the frame as drawn until it is swapped.
    const bool saved = r.SaveScreenshot(file, why);
    window.Swap();
    return saved;
}

// A small picture: every pixel the mean of the block of the big one it covers.
Bitmap Shrink(const Bitmap& big, int width) {
    // Keeps the shape of the picture, rounding down: 1280x720 at width 355 becomes 199 high. The
    // two max calls keep an empty picture from dividing by zero and a very flat one from losing
    // its only row.
    const int height = std::max(1, big.height * width / std::max(1, big.width));
    Bitmap out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A block ends where the next begins, so no column is left out: from 1280 to 355 the
            // first blocks are 0 to 3 and 3 to 7. The max keeps a block at least one pixel wide
            // when the picture is enlarged.
            const int x0 = x * big.width / width,
                      x1 = std::max(x0 + 1, (x + 1) * big.width / width);
            const int y0 = y * big.height / height,
                      y1 = std::max(y0 + 1, (y + 1) * big.height / height);
            out.Set(x, y, big.Average(x0, y0, x1, y1));
        }
    return out;
}

// Cuts off what passes the right and bottom edges only, so at_x and at_y must not be negative.
void Paste(Bitmap& sheet, const Bitmap& picture, int at_x, int at_y) {
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (at_x + x < sheet.width && at_y + y < sheet.height)
                sheet.Set(at_x + x, at_y + y, picture.At(x, y));
}

// Text on the sheet with the game's own font.
void Write(Bitmap& sheet, engine::FontAtlas& fonts, const std::string& text, int x, int y, int px,
           const Color& ink) {
    // `y` is the top of a box 1.4 times the text size, and the text is centred in that box, not
    // set at its top.
    const engine::Rect box{static_cast<float>(x), static_cast<float>(y), 2000,
                           static_cast<float>(px) * 1.4f};
    const std::vector<engine::GlyphQuad> quads = fonts.Layout(
        text, engine::FontStyle::Bold, px, box, engine::TextAlignment::MiddleLeft, false, 1);
    const std::vector<std::uint8_t>& atlas = fonts.pixels();
    const int size = engine::FontAtlas::kAtlasSize;
    for (const engine::GlyphQuad& q : quads) {
        // A glyph without area, less than a pixel wide or high, gives zero here. The loops then
        // don't run, so the divisions by w and h below never meet a zero.
        const int w = static_cast<int>(q.max.x - q.min.x), h = static_cast<int>(q.max.y - q.min.y);
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx) {
                // The half samples the middle of each pixel: in a glyph 10 wide, the first pixel
                // reads at 0.05 of its width, not on its edge.
                const float u = q.uvMin.x + (q.uvMax.x - q.uvMin.x) * (gx + 0.5f) / w;
                const float v = q.uvMin.y + (q.uvMax.y - q.uvMin.y) * (gy + 0.5f) / h;
                // A coordinate of exactly 1 would give `size`, one past the last column.
                const int ax = std::clamp(static_cast<int>(u * size), 0, size - 1);
                const int ay = std::clamp(static_cast<int>(v * size), 0, size - 1);
                const float a = atlas[static_cast<std::size_t>(ay * size + ax)] / 255.0f;
                const int sx = static_cast<int>(q.min.x) + gx, sy = static_cast<int>(q.min.y) + gy;
                if (a <= 0 || sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) continue;
                const Color under = sheet.At(sx, sy);
                // Mixes by coverage: at 0.5 the result lies halfway between sheet and ink. Alpha
                // stays 1, so the sheet remains opaque.
                sheet.Set(sx, sy,
                          {under.r + (ink.r - under.r) * a, under.g + (ink.g - under.g) * a,
                           under.b + (ink.b - under.b) * a, 1});
            }
    }
}

// One row per page, one column per size, each picture the same height.
bool Sheet(const std::vector<const PageState*>& states, const std::string& dir,
           const std::string& title, const std::string& out) {
    engine::FontAtlas fonts;
    // Made only for its default font paths; no renderer is created for a sheet.
    const engine::RendererOptions files;
    std::string error;
    if (!fonts.Load(files.regularFont, files.boldFont, files.iconFont, &error)) {
        std::fprintf(stderr, "page_shots: %s\n", error.c_str());
        return false;
    }
    constexpr int rowHeight = 200, gap = 14, label = 200, header = 70;
    std::vector<int> widths;
    int width = label + gap;
    for (const Size& s : kSizes) {
        // The width that gives each size the row height: 355, 444 and 266 for the three sizes.
        widths.push_back(rowHeight * s.width / s.height);
        width += widths.back() + gap;
    }
    // Three pages give 70 + 3 * 214 + 14 = 726.
    const int height = header + static_cast<int>(states.size()) * (rowHeight + gap) + gap;
    Bitmap sheet(width, height, Color{0.07f, 0.11f, 0.18f, 1});
    Write(sheet, fonts, title, gap, 10, 30, Color::White());
    int x = label + gap;
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        Write(sheet, fonts, kSizes[i].name(), x, 42, 18, Color{0.74f, 0.79f, 0.86f, 1});
        x += widths[i] + gap;
    }
    int y = header;
    for (const PageState* state : states) {
        // The box for 20 px text is 28 high, so taking off 14 centres the name on its row.
        Write(sheet, fonts, state->name, gap, y + rowHeight / 2 - 14, 20, Color::White());
        int col = label + gap;
        for (std::size_t i = 0; i < std::size(kSizes); ++i) {
            Bitmap shot;
            const std::string file = dir + "/" + state->name + "_" + kSizes[i].name() + ".png";
            // A picture that can't be read leaves its cell blank. The column still advances, so
            // the others stay under their headings.
            if (engine::LoadImageFile(file, shot, &error))
                Paste(sheet, Shrink(shot, widths[i]), col, y);
            col += widths[i] + gap;
        }
        y += rowHeight + gap;
    }
    if (!engine::SavePng(sheet, out, &error)) {
        std::fprintf(stderr, "page_shots: %s\n", error.c_str());
        return false;
    }
    std::printf("sheet %s (%d x %d)\n", out.c_str(), sheet.width, sheet.height);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: page_shots OUT_DIR [--sheet-dir DIR] [--only NAME]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string sheetDir, only;
    bool shoot = true;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--sheets-only") {
            // A flag that needs a value but comes last falls through to the unknown argument
            // message.
            shoot = false;
        } else if ((flag == "--sheet-dir" || flag == "--only") && i + 1 < argc) {
            (flag == "--only" ? only : sheetDir) = argv[++i];
        } else {
            std::fprintf(stderr, "page_shots: unknown argument '%s'\n", flag.c_str());
            return 2;
        }
    }
    engine::InitLogging("warn", "");
    fs::create_directories(dir);
    // This folder is deleted with all it holds once the pictures are drawn, so nothing else should
    // be kept under that name in OUT_DIR.
    const std::string scratch = dir + "/prefs";
    fs::create_directories(scratch);

    std::vector<const PageState*> states;
    // `states` holds pointers into the two tour lists, which must stay unchanged until the sheets
    // are done.
    for (const auto* list : {&PageStates(), &AdPageStates()})
        for (const PageState& s : *list)
            if (only.empty() || s.name == only) states.push_back(&s);
    int failures = 0;
    // Size is the outer loop so that one window serves all pages of that size.
    for (const Size& size : kSizes) {
        if (!shoot) break;
        engine::WindowOptions options;
        options.width = size.width;
        options.height = size.height;
        std::string error;
        auto window = engine::Window::Create(options, &error);
        if (!window) {
            std::fprintf(stderr, "page_shots: no window: %s\n", error.c_str());
            return 1;
        }
        for (const PageState* state : states) {
            const std::string file = dir + "/" + state->name + "_" + size.name() + ".png";
            if (Shoot(*window, *state, file, scratch, &error)) {
                std::printf("%s\n", file.c_str());
            } else {
                std::fprintf(stderr, "page_shots: %s: %s\n", file.c_str(), error.c_str());
                // A page that fails is counted and the rest are still drawn; the count decides the
                // exit code.
                ++failures;
            }
        }
    }
    fs::remove_all(scratch);
    if (!sheetDir.empty()) {
        fs::create_directories(sheetDir);
        // The map sorts the groups by name, while the pages in each keep the order of the tour.
        std::map<std::string, std::vector<const PageState*>> groups;
        for (const PageState* s : states) groups[s->group].push_back(s);
        for (const auto& [group, members] : groups) {
            std::string file = group;
            for (char& c : file)
                if (c == ' ') c = '-';
            if (!Sheet(members, dir, "Passenger Rail: pages " + group,
                       sheetDir + "/pages-" + file + ".png"))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
