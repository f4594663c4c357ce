// Checks the game's content as the game loads it: every level and the race scene, or the scenes
// named on the command line. Prints one line per problem (file: item: what) and exits 1 when
// there is any. With --table it prints the table of levels; with --write-table FILE it puts the
// table into FILE between its marker lines.
//
//   content_check                      every scene of the build list that has a file
//   content_check Level2               one level while authoring it
//   content_check --write-table docs/content-format.md
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "content_checker.h"
#include "platform/log.h"

namespace {

const char* kTableStart = "<!-- levels table: made by tools/content_check --write-table -->";
const char* kTableEnd = "<!-- end of levels table -->";

std::string Table(const std::vector<content_check::SceneReport>& reports) {
    std::string out =
        "| level | length | time | stops | junctions | signals | crossings | limits | tunnels "
        "| bridges | traffic | passengers | theme | atmosphere | weather | points for 3 stars "
        "| coins for 3 stars |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& r : reports) {
        if (!r.isLevel || !r.loaded) continue;
        const auto& f = r.facts;
        out += fmt::format(
            "| {} | {:.1f} km | {}:{:02d} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} "
            "| {} | {} | {} |\n",
            f.number, f.length / 1000, f.seconds / 60, f.seconds % 60, f.stops, f.junctions,
            f.signals, f.crossings, f.limits, f.tunnels, f.bridges, f.traffic, f.passengers,
            f.theme, f.atmosphere, f.weather, f.minRewards, f.maxRewards);
    }
    return out;
}

bool WriteTable(const std::string& path, const std::string& table) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    const auto a = doc.find(kTableStart);
    const auto b = doc.find(kTableEnd);
    if (a == std::string::npos || b == std::string::npos || b < a) {
        std::fprintf(stderr, "%s: needs the lines\n%s\n%s\n", path.c_str(), kTableStart, kTableEnd);
        return false;
    }
    doc = doc.substr(0, a) + kTableStart + "\n\n" + table + "\n" + doc.substr(b);
    std::ofstream(path) << doc;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Checks the game's scenes, routes, trains and pages."};
    std::string contentDir = PR_CONTENT_DIR;
    std::vector<std::string> scenes;
    bool table = false;
    std::string writeTable;
    cli.add_option("--content-dir", contentDir, "the content folder");
    cli.add_flag("--table", table, "print the table of levels");
    cli.add_option("--write-table", writeTable, "put the table of levels into this file");
    cli.add_option("scenes", scenes, "scenes to check (default: every scene with a file)");
    CLI11_PARSE(cli, argc, argv);
    engine::Log().set_level(spdlog::level::err);

    if (scenes.empty())
        for (const std::string& s : content_check::ScenesWithFiles(contentDir))
            if (s != "EngineTest") scenes.push_back(s);
    int problems = 0;
    for (const std::string& p : content_check::CheckTrains(contentDir)) {
        std::printf("%s\n", p.c_str());
        ++problems;
    }
    std::vector<content_check::SceneReport> reports;
    for (const std::string& scene : scenes) {
        content_check::SceneReport r = content_check::CheckScene(contentDir, scene);
        for (const std::string& p : r.problems) std::printf("%s\n", p.c_str());
        if (r.problems.empty()) std::printf("ok %s\n", scene.c_str());
        problems += static_cast<int>(r.problems.size());
        reports.push_back(std::move(r));
    }
    if (table) std::printf("\n%s", Table(reports).c_str());
    if (!writeTable.empty() && !WriteTable(writeTable, Table(reports))) return 2;
    std::fflush(stdout);
    return problems ? 1 : 0;
}
