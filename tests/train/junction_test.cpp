// Junctions: guide pieces switched in the level's list order, the train following the enabled
// branch, the approach zone arming the direction slider, the arrows and the slider spring-back.
#include <gtest/gtest.h>

#include "level/junction_indicator.h"
#include "level/trigger_zones.h"
#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui.h"
#include "train/track_change_handler.h"
#include "train_world.h"

namespace {

using engine::GameObject;
using train_world::TrainWorld;

// Describes one track piece, straight unless `angle` is non-zero. An arc is described by radius
// and angle alone, so its `length` argument is dropped: Piece("branch1", 0, "approach", false, 25)
// is an arc of radius 400 and angle 25. `guide` defaults to on, so a branch that must not be taken
// at the start has to pass false.
engine::TrackPieceDef Piece(const char* name, double length, const char* after = "",
                            bool guide = true, double angle = 0) {
    engine::TrackPieceDef d;
    d.name = name;
    d.length = length;
    d.after = after;
    d.guide = guide;
    if (angle != 0) {
        d.kind = engine::TrackPieceKind::Arc;
        d.radius = 400;
        d.length = 0;
        d.angle = angle;
    }
    return d;
}

// Two junctions in a row: at the end of "approach" (on to "main" or the "branch1" curve) and at
// the end of "main" (on to "main2" or "branch2").
train_world::Options TwoJunctions() {
    train_world::Options o;
    // Two pieces naming the same predecessor in `after` make a junction. In each pair just one
    // starts with its guide on: main and main2 on, branch1 and branch2 off. That has to agree with
    // the switches AddJunction builds, which start on CurrentTrack.
    o.pieces = {Piece("approach", 1100), Piece("main", 400, "approach"),
                Piece("branch1", 0, "approach", false, 25), Piece("main2", 400, "main"),
                Piece("branch2", 0, "main", false, -25)};
    return o;
}

class Junctions : public ::testing::Test {
  protected:
    Junctions() : w(TwoJunctions()) {
        j1 = &AddJunction("Junction1", "main", "branch1");
        j2 = &AddJunction("Junction2", "main2", "branch2");
        // Requests step through this list from the first entry, so its order decides which
        // junction a request operates. The tests count on j1 being served before j2.
        w.levelManager->_scrTrackChange = {{j1, nullptr}, {j2, nullptr}};
        w.Drive();
    }

    // A switch as routes build it: a hint first, then the two branches' guide pieces.
    GameObject& AddJunction(const std::string& name, const char* current, const char* branch) {
        // The handler gets both branch holders and their guides before ActivateBuiltTree runs, so
        // it is not activated half built.
        w.world.BeginBuild(w.world.currentSceneId());
        GameObject& sw = w.world.CreateGameObject(name);
        w.world.CreateGameObject("Hint", &sw);
        auto& handler = sw.AddComponent<TrackChangeHandler>();
        // Spelling out std::pair for the first element gives the list its element type; the second
        // can then stay in bare braces.
        for (auto [holder, piece] : {std::pair{"CurrentTrack", current}, {"NewTrack", branch}}) {
            GameObject& h = w.world.CreateGameObject(holder, &sw);
            GameObject& guide = w.world.CreateGameObject("Guide", &h);
            // The piece name ties the guide to the track from TwoJunctions, and TrackTakes looks
            // pieces up by the same names. For Junction1 the CurrentTrack guide stands for main
            // and the NewTrack guide for branch1.
            guide.AddComponent<engine::JunctionGuide>().Set("main", piece);
            guide.AddComponent<engine::BoxCollider>().SetTrigger(true);
            w.world.CreateGameObject("Marker", &h);  // no collider, no guide: not a piece
            (std::string(holder) == "CurrentTrack" ? handler._CurrentTrack : handler._NewTrack) =
                &h.transform();
        }
        w.world.EndBuild();
        w.world.ActivateBuiltTree(sw);
        return sw;
    }
    // Finds the guide by the path "CurrentTrack/Guide" or "NewTrack/Guide", so the object names
    // must stay the same as those AddJunction gives.
    static GameObject& GuideOf(GameObject& junction, const char* holder) {
        return junction.transform().Find(std::string(holder) + "/Guide")->gameObject();
    }
    // On means that both the guide component and its collider are enabled. A false result
    // therefore needs only one of them to be off.
    static bool GuideOn(GameObject& junction, const char* holder) {
        GameObject& g = GuideOf(junction, holder);
        return g.GetComponent<engine::JunctionGuide>()->enabled() &&
               g.GetComponent<engine::Collider>()->enabled();
    }
    // Asks the track the train runs on, not the scene objects GuideOn looks at. Checking both
    // shows that a switch in the scene also reached the rails.
    bool TrackTakes(const char* piece) {
        const engine::Track& track = w.consist().track();
        return track.guideEnabled(track.Find(piece));
    }
    // Goes by the engine's body, so the answer changes as soon as the engine is on a new piece,
    // even with the coaches still on the old one.
    std::string PieceUnderEngine() {
        const engine::TrackLocation at = w.consist().LocationOf(w.train->_EngineRigidBody);
        return w.consist().track().piece(at.piece).name;
    }

    TrainWorld w;
    GameObject* j1 = nullptr;
    GameObject* j2 = nullptr;
};

TEST_F(Junctions, StartOnTheCurrentTrack) {
    for (GameObject* j : {j1, j2}) {
        EXPECT_TRUE(GuideOn(*j, "CurrentTrack"));
        EXPECT_FALSE(GuideOn(*j, "NewTrack"));
    }
    EXPECT_TRUE(TrackTakes("main"));
    EXPECT_FALSE(TrackTakes("branch1"));
}

TEST_F(Junctions, SwitchRequestsOperateTheJunctionsInListOrder) {
    w.gm->mDirectionToChange = eDIRECTION_TO_CHANGE::Right;
    w.gm->RequestToSwipe();
    w.Frame();
    EXPECT_FALSE(GuideOn(*j1, "CurrentTrack"));
    EXPECT_TRUE(GuideOn(*j1, "NewTrack"));
    EXPECT_FALSE(j1->transform().Find("Hint")->gameObject().activeSelf()) << "hint hidden";
    EXPECT_TRUE(GuideOn(*j2, "CurrentTrack")) << "the second waits its turn";
    // The two branches must change together: with both on or both off the way past the approach
    // would not be settled.
    EXPECT_TRUE(TrackTakes("branch1"));
    EXPECT_FALSE(TrackTakes("main"));
    // A served request uses up the offered direction and moves the counter on by one, which makes
    // j2 the next to switch.
    EXPECT_EQ(w.gm->mDirectionToChange, eDIRECTION_TO_CHANGE::None);
    EXPECT_EQ(w.gm->mi_DirectionChangeArrayVal, 1);

    // The offer is None by now, and the request still switches j2. RequestToSwipe does not compare
    // directions itself; the wrong way is refused at the slider.
    w.gm->RequestToSwipe();
    w.Frame();
    EXPECT_TRUE(GuideOn(*j2, "NewTrack"));
    EXPECT_TRUE(TrackTakes("branch2"));

    w.gm->RequestToSwipe();  // past the end of the list: only the counter moves
    EXPECT_EQ(w.gm->mi_DirectionChangeArrayVal, 3);
    EXPECT_TRUE(GuideOn(*j2, "NewTrack"));
}

TEST_F(Junctions, ResetPutsTheJunctionBackOnTheCurrentTrack) {
    auto* handler = j1->GetComponent<TrackChangeHandler>();
    // The handler is called directly, past the list and its counter. Both calls come before the
    // frame, so the track must end up on main whatever happened in between.
    handler->OnChangeTrackClick();
    handler->OnResetChangeTrack();
    w.Frame();
    EXPECT_TRUE(GuideOn(*j1, "CurrentTrack"));
    EXPECT_FALSE(GuideOn(*j1, "NewTrack"));
    EXPECT_TRUE(TrackTakes("main"));
}

TEST_F(Junctions, JunctionWithoutBothTracksIgnoresRequests) {
    auto* handler = j1->GetComponent<TrackChangeHandler>();
    // With one branch missing, the request must leave the current guide on. Switching it off with
    // nothing to replace it would leave no way through the junction.
    handler->_NewTrack = nullptr;
    handler->OnChangeTrackClick();
    EXPECT_TRUE(GuideOn(*j1, "CurrentTrack"));
}

TEST_F(Junctions, TheTrainFollowsTheSwitchedBranch) {
    w.gm->RequestToSwipe();
    // The limit of 1500 frames ends the loop if the engine never leaves the approach, and the
    // check below then fails. The speed is set again before each frame, so the lever and brake
    // play no part.
    for (int i = 0; i < 30 * 50 && PieceUnderEngine() == "approach"; ++i) {
        w.consist().SetSpeed(15);
        w.Frame();
    }
    // The loop stops on the first frame off the approach; another second shows that the train
    // stays on the branch.
    w.Run(1);
    EXPECT_EQ(PieceUnderEngine(), "branch1");
}

TEST_F(Junctions, ApproachZoneArmsTheSliderWhichSwitchesOnlyTheRightWay) {
    GameObject& approach =
        w.AddZone("Junction1_Approach", eTRIGGER_STATE::DirectionChangeEnable, 2);
    approach.GetComponent<TriggerPropertiesForTrain>()->mDirection = eDIRECTION_TO_CHANGE::Right;
    ASSERT_TRUE(w.RollInto(approach));
    EXPECT_EQ(w.gm->mDirectionToChange, eDIRECTION_TO_CHANGE::Right);
    // Negative is left and positive is right. The offer is Right, so -0.5 must neither switch the
    // junction nor use up the offer, and the later 0.5 still works.
    w.direction->SetValue(-0.5f);  // the wrong way
    w.Frame(3);
    EXPECT_TRUE(GuideOn(*j1, "CurrentTrack"));
    EXPECT_EQ(w.gm->mDirectionToChange, eDIRECTION_TO_CHANGE::Right);
    w.direction->SetValue(0.5f);
    w.Frame();
    EXPECT_TRUE(GuideOn(*j1, "NewTrack"));
    EXPECT_EQ(w.gm->mDirectionToChange, eDIRECTION_TO_CHANGE::None);
    // The test leaves the slider pushed over for these frames. Only the cleared offer keeps j2
    // from switching as well.
    w.Frame(3);
    EXPECT_TRUE(GuideOn(*j2, "CurrentTrack")) << "one switch per armed choice";
}

// ----- arrows and slider

class Arrows : public ::testing::Test {
  protected:
    // Builds a zone with its three arrows and fills in the indicator before the tree is activated,
    // then runs one frame so that the arrow has been chosen when the test looks.
    void Build(eTRIGGER_STATE kind, eDIRECTION_TO_CHANGE direction) {
        w.world.BeginBuild(w.world.currentSceneId());
        GameObject& zone = w.world.CreateGameObject("Approach");
        auto& props = zone.AddComponent<TriggerPropertiesForTrain>();
        props.mTriggerState = kind;
        props.mDirection = direction;
        indicator = &zone.AddComponent<TrackChangerIndicator>();
        indicator->_script = &props;
        for (const char* name : {"Straight", "Left", "Right"}) {
            GameObject& arrow = w.world.CreateGameObject(name, &zone);
            arrow.transform().SetLocalPosition({1, 3, 0});
            arrow.AddComponent<engine::MeshRenderer>().mesh = "box";
            // The order Straight, Left, Right gives the indexes 0, 1, 2 that litArrow() returns.
            // `renderers` is filled in the same order, so one index fits both lists.
            indicator->_PathIndicator.push_back(&arrow.transform());
            renderers.push_back(arrow.GetComponent<engine::MeshRenderer>());
        }
        indicator->_RedMaterial.assign(3, red);
        indicator->_GreenMaterial.assign(3, green);
        // The lit arrow alternates between these two, starting with _color1. Dim differs from both
        // red and green, so each phase can be told apart.
        indicator->_color1 = green;
        indicator->_color2 = dim;
        w.world.EndBuild();
        w.world.ActivateBuiltTree(zone);
        w.Frame();
    }
    TrainWorld w;
    TrackChangerIndicator* indicator = nullptr;
    std::vector<engine::MeshRenderer*> renderers;
    const engine::Color red{0.5f, 0.1f, 0.1f, 1};
    const engine::Color green{0.2f, 0.9f, 0.3f, 1};
    const engine::Color dim{0.1f, 0.3f, 0.1f, 1};
};

TEST_F(Arrows, TheZonesDirectionIsLitAndBlinksOnceASecond) {
    Build(eTRIGGER_STATE::DirectionChangeEnable, eDIRECTION_TO_CHANGE::Left);
    EXPECT_EQ(indicator->litArrow(), 1);
    EXPECT_EQ(renderers[0]->material.color, red);
    EXPECT_EQ(renderers[2]->material.color, red);
    EXPECT_EQ(renderers[1]->material.color, green);
    // The indicator points at the renderer's own material, not a copy, so a colour written through
    // it shows on the arrow.
    EXPECT_EQ(indicator->_MaterialForEnabled, &renderers[1]->material);
    // Lighting moves the arrow sideways from x 1 to -0.2 and keeps its height of 3; an unlit arrow
    // stays at 1.
    EXPECT_FLOAT_EQ(indicator->_PathIndicator[1]->localPosition().x, -0.2f);
    EXPECT_FLOAT_EQ(indicator->_PathIndicator[1]->localPosition().y, 3);
    EXPECT_FLOAT_EQ(indicator->_PathIndicator[0]->localPosition().x, 1);
    // Each colour lasts half a second. The extra 0.02 s keeps the samples at 0.52, 1.02 and 1.52 s
    // clear of the moment of change.
    w.Run(0.52f);
    EXPECT_EQ(renderers[1]->material.color, dim);
    w.Run(0.5f);
    EXPECT_EQ(renderers[1]->material.color, green);
    // This ends in the dim phase, so the green seen after SetActive(false) must come from
    // switching the indicator off and not from the blink.
    w.Run(0.5f);
    indicator->gameObject().SetActive(false);
    EXPECT_EQ(renderers[1]->material.color, green) << "back to the first colour";
}

TEST_F(Arrows, NoArrowForOtherZonesOrDirections) {
    // Right would be a valid direction, so it is the zone kind alone that keeps the arrows unlit.
    Build(eTRIGGER_STATE::DirectionChangeDisable, eDIRECTION_TO_CHANGE::Right);
    EXPECT_EQ(indicator->litArrow(), -1);
    for (auto* r : renderers) EXPECT_EQ(r->material.color, red);
}

TEST_F(Arrows, DirectionOutOfRangeLightsNothing) {
    // The arrows have indexes 0 to 2, so direction 3 has none. The result must be -1 and not an
    // index past the end of the lists.
    Build(eTRIGGER_STATE::DirectionChangeEnable, static_cast<eDIRECTION_TO_CHANGE>(3));
    EXPECT_EQ(indicator->litArrow(), -1);
}

TEST(DirectionSlider, SpringsBackWhenTheFingerLifts) {
    TrainWorld w;
    GameObject& g = w.direction->gameObject();
    g.AddComponent<TrainDirectionChangeController>();
    w.direction->SetValue(0.7f);
    // No frame runs between the event and the check, so the slider has to return to 0 inside the
    // pointer-up callback itself.
    w.direction->onPointerUp.Invoke();
    EXPECT_FLOAT_EQ(w.direction->value(), 0);
}

}  // namespace
