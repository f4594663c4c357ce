// The game's content files: the real ones load, a broken name in any of them is refused with
// the file, the object and the field while the game stays where it was, and a moved HUD
// element moves on screen with the tutorial's hand following it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/game_play_manager.h"
#include "level/level_economy.h"
#include "level/level_hud.h"
#include "level/route_views.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_template.h"
#include "tutorial/instruction_handler.h"
#include "tutorial/tutorial_ui.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// A copy of the content folder in which one text of one file is replaced.
struct Content {
    fs::path dir;

    // Any folder left by an earlier use of the name is deleted first, so edits never add up. The
    // parent is created separately because a recursive copy makes the target folder but not the
    // folders above it.
    explicit Content(const std::string& name) {
        dir = fs::path(PR_TEST_BINARY_DIR) / "content_files" / name;
        fs::remove_all(dir);
        fs::create_directories(dir.parent_path());
        fs::copy(PR_CONTENT_DIR, dir, fs::copy_options::recursive);
    }
    // Replaces the first occurrence and leaves later ones alone, so the text given must be long
    // enough to pick out the intended place. If the content is reworded and the text is no longer
    // there, the assertion reports it and the file stays as it was.
    void Replace(const std::string& file, const std::string& from, const std::string& to) {
        std::string text;
        {
            // The inner block closes the input stream before the same file is opened for writing.
            std::ifstream in(dir / file);
            std::ostringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << file << " has no '" << from << "'";
        text.replace(at, from.size(), to);
        // The temporary stream is closed at the end of this statement, so the new text is on disk
        // before a world reads it.
        std::ofstream(dir / file) << text;
    }
    // Creates missing folders on the way and replaces a file that already exists.
    void Write(const std::string& file, const std::string& text) {
        fs::create_directories((dir / file).parent_path());
        std::ofstream(dir / file) << text;
    }
};

TEST(ContentFiles, TheGamesFilesLoad) {
    engine::World world;
    world.MakeActive();
    InstallGameServices(world, GameServicesOptions{});

    const std::vector<TrainTemplate> trains =
        LoadTrainTemplates(world.scenes().ContentPath("trains.json"), world);
    // Fatal, because the code below reads the first train without checking that there is one.
    ASSERT_EQ(static_cast<int>(trains.size()), GlobalVariables::iTotalTrainsAvalaiable);
    for (std::size_t i = 0; i < trains.size(); ++i) {
        // Position and name are tied together: index 0 must be Train_1, index 5 Train_6. The name
        // is also the key under which the prefab is looked up.
        EXPECT_EQ(trains[i].name, "Train_" + std::to_string(i + 1)) << "the store's order";
        EXPECT_FALSE(trains[i].displayName.empty());
        // Compares with the first train, not with the previous one, so prices need not rise
        // steadily. As the first costs 0, this also rules out negative prices.
        EXPECT_GE(trains[i].TrainCost, trains[0].TrainCost) << trains[i].name;
        EXPECT_NE(world.scenes().FindPrefab(trains[i].name), nullptr);
    }
    EXPECT_EQ(trains[0].TrainCost, 0) << "a new player owns the first train";

    const auto themes = route::LoadContentThemes(world);
    for (const char* theme : {"meadow", "forest", "town", "coast", "snow", "night"})
        EXPECT_EQ(themes.count(theme), 1u) << theme;

    std::string error;
    // The canvases and the economy are looked up after this load, because they come into the world
    // with the level.
    ASSERT_TRUE(world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error)) << error;
    for (const char* page : level_hud::RootCanvases())
        EXPECT_NE(world.FindByPath(page), nullptr) << page;
    EXPECT_NE(world.FindByPath(tutorial_ui::kCanvas), nullptr);
    const LevelEconomy* economy = LevelEconomy::Instance();
    ASSERT_NE(economy, nullptr);
    EXPECT_GT(economy->rewardVideoCoins, 0);
    EXPECT_GT(economy->freeTimeSeconds, 0);
}

// The breaks are of three kinds: a misspelt field, a value that names nothing, and a required
// field taken out. The whole message is searched for several fragments, since an author needs the
// file, the object and the field together to find the mistake.
TEST(ContentFiles, ABrokenNameIsRefusedWithFileObjectAndField) {
    struct Case {
        const char* file;
        // The text to look for and what takes its place; an empty replacement removes the field.
        // Every string in mentions must occur in the one error message, in no particular order.
        std::string from, to;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"trains.json",
         R"("displayName": "Royal Violet")",
         R"("displayNme": "Royal Violet")",
         {"trains.json", "train 'Train_6'", "unknown field 'displayNme'"}},
        {"themes.json",
         R"("grassNear": [0.38, 0.58, 0.27, 1])",
         R"("grassNeer": [0.38, 0.58, 0.27, 1])",
         {"themes.json", "theme 'forest'", "unknown field 'grassNeer'"}},
        {"routes/level1.json",
         R"("theme": "meadow")",
         R"("theme": "medow")",
         {"level1.json", "component scenery", "field theme", "no theme named 'medow'", "meadow"}},
        {"ui/controls.json",
         R"("badge": "brake")",
         R"("badje": "brake")",
         {"ui/controls.json", "object 'GamePlayUICanvas/SafeArea/BrakeButton'",
          "unknown field 'badje'"}},
        {"ui/pause.json",
         R"("name": "Retry", "style": "tileButton")",
         R"("name": "Retry", "style": "tileButon")",
         {"ui/pause.json", "object 'PausePopUp/SafeArea/Panel/Retry'", "field style",
          "no style named 'tileButon'"}},
        {"ui/hud.json",
         R"("maxSpeed": 160)",
         R"("maxSpeeed": 160)",
         {"ui/hud.json", "object 'HUD-Display/SafeArea/Speedometer'", "component SpeedDial",
          "unknown field 'maxSpeeed'"}},
        {"ui/hud.json",
         R"("icon": "clock-o", "ink": "muted")",
         R"("icon": "clock-o", "ink": "mutted")",
         {"ui/hud.json", "object 'HUD-Display/SafeArea/TimerPanel/TimerIcon'", "component Image",
          "field color", "no colour named 'mutted'"}},
        {"ui/common.json",
         R"("shadowColor": "pageShadow")",
         R"("shadowColor": "pageShadw")",
         {"object 'ContinuePanel/SafeArea/Panel'", "component Image", "field shadowColor",
          "no colour named 'pageShadw'", "style 'page'", "common.json"}},
        {"ui/exit.json",
         R"("call": "CloseExit")",
         R"("call": "CloseExitt")",
         {"ui/exit.json", "object 'ExitCanvas/SafeArea/Panel/CloseExit'",
          "component LevelCallButton", "field call", "CloseExitt"}},
        {"ui/tutorial.json",
         R"("control": "GamePlayUICanvas/SafeArea/BrakeButton")",
         R"("control": "GamePlayUICanvas/SafeArea/BrakeButon")",
         {"ui/tutorial.json", "object 'InstructionCanvas/SafeArea/InsHand'",
          "component InstructionHandAims", "field aims[1].control", "no object at path"}},
        {"economy.json",
         R"("rewardVideoCoins": 1000)",
         R"("rewardVideoCoin": 1000)",
         {"economy.json", "object 'Economy'", "component LevelEconomy",
          "unknown field 'rewardVideoCoin'"}},
        {"economy.json",
         R"("freeTimeSeconds": 60,)",
         "",
         {"economy.json", "object 'Economy'", "needs \"freeTimeSeconds\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.to);
        // A new copy for every case, so just one thing is broken at a time.
        Content content("broken");
        content.Replace(c.file, c.from, c.to);
        // A minimal scene that needs none of the broken files. It gives the game somewhere to be
        // when the level is refused.
        content.Write("scenes/Kept.json", R"({"objects": [{"name": "Menu"}]})");
        engine::World world;
        world.MakeActive();
        std::string error;
        // A broken file shows up in one of two ways. Files read with the level make LoadSceneNow
        // return false and fill in the error, and the old scene must survive. Files read by the
        // game services throw before there is a scene, so the scene checks are skipped and the
        // message is taken from the exception.
        try {
            InstallGameServices(world, GameServicesOptions{"", false, content.dir.string()});
            world.scenes().SetBuildList({"Kept", "Level1"});
            ASSERT_TRUE(world.scenes().LoadSceneNow("Kept", &error)) << error;
            EXPECT_FALSE(world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error));
            EXPECT_EQ(world.scenes().activeScene(), "Kept") << "the game stays on its scene";
            EXPECT_EQ(world.FindByPath("GameController"), nullptr) << "nothing half-built is left";
        } catch (const engine::ContentError& e) {  // the trains, read when the game starts
            error = e.what();
        }
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
    }
}

// The brake and the hand that teaches it, as laid out from a content folder.
struct Brake {
    engine::Rect rect;
    engine::Vec3 hand;
};
// Builds just the pages, without the game services or a level around them. The screen size,
// builders, content folder and build list must be in place before the scene is loaded. The results
// are copied out because the world ends with this function.
Brake LayOut(const fs::path& contentDir) {
    engine::World world;
    world.MakeActive();
    world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
    RegisterLevelBuilders(world.scenes());
    world.scenes().SetContentDir(contentDir.string());
    world.scenes().SetBuildList({"Pages"});
    std::string error;
    EXPECT_TRUE(world.scenes().LoadSceneNow("Pages", &error)) << error;
    // No frame is stepped here, so the layout has to be asked for before the rectangle is read.
    world.Get<engine::UISystem>()->Layout();
    Brake out;
    // If the button is not found the rectangle keeps its default, which the caller's check on the
    // width is there to catch.
    if (GameObject* brake = world.FindIncludingInactive("BrakeButton"))
        out.rect = brake->GetComponent<engine::RectTransform>()->screenRect();
    if (auto* hand = world.FindObjectOfType<InstructionHandler>(true)) out.hand = hand->BreakPos;
    return out;
}

// The button is anchored at the bottom right with y pointing up, so going from [-24, 24] to [-124,
// 64] is 100 to the left and 40 up. On screen y points down, so the rectangle changes by -100 and
// -40, while the hand's position keeps y up and changes by -100 and +40.
TEST(ContentFiles, AMovedHudElementMovesOnScreenAndTheHandFollows) {
    const char* pages = R"({"builders": [{"builder": "ui_pages", "file": "ui/level.json"},
                                         {"builder": "ui_pages", "file": "ui/tutorial.json"}]})";
    // The two copies have different names, so the second does not delete the first.
    Content stock("stock");
    stock.Write("scenes/Pages.json", pages);
    Content moved("moved");
    moved.Write("scenes/Pages.json", pages);
    moved.Replace(
        "ui/controls.json",
        R"("name": "BrakeButton", "style": "wideButton", "at": "bottomRight", "pos": [-24, 24])",
        R"("name": "BrakeButton", "style": "wideButton", "at": "bottomRight", "pos": [-124, 64])");
    const Brake before = LayOut(stock.dir), after = LayOut(moved.dir);
    ASSERT_GT(before.rect.width, 0);
    // 100 units left and 40 up; a unit is a pixel on the reference screen, y down on screen.
    EXPECT_FLOAT_EQ(after.rect.x - before.rect.x, -100);
    EXPECT_FLOAT_EQ(after.rect.y - before.rect.y, -40);
    // Moving the element must not resize it.
    EXPECT_EQ(after.rect.width, before.rect.width);
    EXPECT_FLOAT_EQ(after.hand.x - before.hand.x, -100) << "the tutorial points at it still";
    EXPECT_FLOAT_EQ(after.hand.y - before.hand.y, 40);
}

}  // namespace
