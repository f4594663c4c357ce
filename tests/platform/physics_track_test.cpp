// The track graph: where each kind of piece takes the rail, how pieces join, which branch a
// junction gives, and the errors a level gets for track that cannot be laid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics_scene.h"
#include "platform/physics/track.h"
#include "platform/registry.h"

namespace {

using engine::ContentError;
using engine::Track;
using engine::TrackLocation;
using engine::TrackPieceDef;
using engine::TrackPieceKind;
using engine::TrackStart;
using physics_scene::ArcPiece;
using physics_scene::Piece;

// The offset along a piece runs from 0 to its length, so passing the full length gives the far
// end, in double precision.
glm::dvec3 End(const Track& t, int piece) {
    return t.PositionAt(piece, t.piece(piece).length);
}

// The rail's path integrated the slow way: many small steps of the heading and grade laws.
glm::dvec3 Reference(double length, double k0, double k1, double g0, double g1) {
    // Each step takes heading and grade at its middle, which cancels the first-order error. A 200
    // m piece is cut into 1 mm steps, fine enough for the 1e-3 m tolerance it is used against.
    const int steps = 200000;
    glm::dvec3 p(0);
    const double h = length / steps;
    for (int i = 0; i < steps; ++i) {
        const double s = (i + 0.5) * h;
        // Curvature goes linearly from k0 to k1, and this is its integral. For 50 m from 0 to 0.01
        // the last heading is 0.01 * 50 / 2 = 0.25 rad.
        const double heading = k0 * s + (k1 - k0) * s * s / (2 * length);
        const double grade = g0 + (g1 - g0) * s / length;
        // Scaling by c keeps each step h long on the slope, so s measures length along the rail
        // and not its plan. Heading 0 points to +z and a positive heading turns towards +x.
        const double c = 1 / std::sqrt(1 + grade * grade);
        p += h * glm::dvec3(c * std::sin(heading), grade * c, c * std::cos(heading));
    }
    return p;
}

// Each piece is laid alone in a track with no start given, so the expected ends are measured from
// the origin with the rail leaving along +z. Simple shapes are checked against closed formulas,
// the vertical curve and the clothoid against the stepwise integration.
TEST(PhysicsTrack, EachKindOfPieceEndsWhereItsGeometrySays) {
    struct Case {
        const char* what;
        TrackPieceDef piece;
        glm::dvec3 end;
        double endHeadingDegrees;
    };
    TrackPieceDef grade = Piece("g", TrackPieceKind::Grade, 100);
    grade.grade = 0.02;
    TrackPieceDef vertical = Piece("v", TrackPieceKind::Grade, 200);
    vertical.grade = 0;
    vertical.endGrade = 0.04;
    TrackPieceDef clothoid = Piece("c", TrackPieceKind::Transition, 50);
    // Both curvatures are given here because a piece on its own has no neighbours to take them
    // from.
    clothoid.curvature = 0;
    clothoid.endCurvature = 0.01;
    TrackPieceDef climbingArc = ArcPiece("ca", 200, 45);
    climbingArc.grade = 0.03;
    // Cosines of the two slopes. 100 m of rail at grade 0.02 covers 100 * c2 m in plan and rises 2
    // * c2 m, a little under 2.
    const double c2 = 1 / std::sqrt(1 + 0.02 * 0.02);
    const double c3 = 1 / std::sqrt(1 + 0.03 * 0.03);
    // Rail length of the climbing arc, about 157.1 m. The radius applies along the rail, so in
    // plan the arc shrinks by c3 while its heading still turns the full 45 degrees.
    const double arc = 200 * M_PI / 4;
    const std::vector<Case> cases = {
        {"straight", Piece("s", TrackPieceKind::Straight, 100), {0, 0, 100}, 0},
        {"right arc", ArcPiece("r", 100, 90), {100, 0, 100}, 90},
        {"left arc", ArcPiece("l", 100, -90), {-100, 0, 100}, -90},
        {"grade", grade, {0, 2 * c2, 100 * c2}, 0},
        {"vertical curve", vertical, Reference(200, 0, 0, 0, 0.04), 0},
        {"clothoid", clothoid, Reference(50, 0, 0.01, 0, 0), 0.25 * 180 / M_PI},
        {"climbing arc",
         climbingArc,
         {c3 * 200 * (1 - std::cos(M_PI / 4)), 0.03 * c3 * arc, c3 * 200 * std::sin(M_PI / 4)},
         45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Track t("t", {c.piece});
        const glm::dvec3 end = End(t, 0);
        EXPECT_NEAR(end.x, c.end.x, 1e-3);
        EXPECT_NEAR(end.y, c.end.y, 1e-3);
        EXPECT_NEAR(end.z, c.end.z, 1e-3);
        // The piece keeps its end heading in radians; the table has degrees.
        EXPECT_NEAR(t.piece(0).endHeading * 180 / M_PI, c.endHeadingDegrees, 1e-6);
    }
}

TEST(PhysicsTrack, PosesAreContinuousAcrossJoinsAndConsistentAlongPieces) {
    // Straight, eased into a curve that climbs, eased out onto a grade: transitions take their
    // curvature and grade from their neighbours.
    std::vector<TrackPieceDef> pieces = {
        Piece("a", TrackPieceKind::Straight, 80), Piece("ease in", TrackPieceKind::Transition, 40),
        ArcPiece("curve", 150, 60), Piece("ease out", TrackPieceKind::Transition, 40),
        Piece("climb", TrackPieceKind::Grade, 100)};
    pieces[2].grade = 0.01;
    pieces[4].grade = 0.02;
    const Track t("t", pieces);
    EXPECT_DOUBLE_EQ(t.piece(1).startCurvature, 0);
    EXPECT_DOUBLE_EQ(t.piece(1).endCurvature, 1.0 / 150);
    EXPECT_DOUBLE_EQ(t.piece(1).endGrade, 0.01);
    EXPECT_DOUBLE_EQ(t.piece(3).startCurvature, 1.0 / 150);
    EXPECT_DOUBLE_EQ(t.piece(3).endGrade, 0.02);
    // There are no junctions here, so piece i + 1 is the one that follows piece i.
    for (int i = 0; i + 1 < t.pieceCount(); ++i) {
        SCOPED_TRACE(t.piece(i).name);
        const auto a = t.PoseAt({i, t.piece(i).length});
        const auto b = t.PoseAt({i + 1, 0});
        EXPECT_LT(glm::length(a.position - b.position), 1e-4f);
        EXPECT_LT(glm::length(a.tangent - b.tangent), 1e-5f);
        EXPECT_NEAR(a.curvature, b.curvature, 1e-9);
    }
    // The tangent is the way the position goes; up and right are square to it.
    for (int i = 0; i < t.pieceCount(); ++i) {
        // Staying 0.5 m inside both ends keeps s - 0.01 and s + 0.01 on the same piece.
        for (double s = 0.5; s < t.piece(i).length - 0.5; s += 7.3) {
            const auto pose = t.PoseAt({i, s});
            // A central difference over 0.02 m. It needs double positions: near 100 m a float
            // moves in steps of about 8e-6 m, which would become an error of about 4e-4 here, far
            // over the 1e-5 limit. Offsets are rail lengths, so the result is already about a unit
            // vector.
            const glm::dvec3 slope = (t.PositionAt(i, s + 0.01) - t.PositionAt(i, s - 0.01)) / 0.02;
            EXPECT_LT(glm::length(glm::dvec3(pose.tangent) - slope), 1e-5) << i << " at " << s;
            EXPECT_NEAR(glm::dot(pose.up, pose.tangent), 0, 1e-6);
            // The right vector stays level on curves and grades alike, so the rail has no roll.
            EXPECT_NEAR(pose.right.y, 0, 1e-6);
            EXPECT_NEAR(glm::length(pose.right), 1, 1e-6);
        }
    }
}

TEST(PhysicsTrack, SamplesCoverEachPieceEndToEnd) {
    // The two pieces test different limits. The 95 m straight needs at least ten intervals to keep
    // to 10 m, while the arc, 78.5 m long, needs at least 45 to turn no more than 2 degrees in
    // each.
    const Track t("t", {Piece("s", TrackPieceKind::Straight, 95), ArcPiece("r", 50, 90)});
    for (int i = 0; i < 2; ++i) {
        const auto samples = t.Sample(i, 10);
        // Fatal on purpose, since front() and back() on an empty list are undefined.
        ASSERT_GE(samples.size(), 2u);
        EXPECT_LT(glm::length(samples.front().position - t.PoseAt({i, 0}).position), 1e-4f);
        EXPECT_LT(glm::length(samples.back().position - t.PoseAt({i, t.piece(i).length}).position),
                  1e-4f);
        for (size_t k = 1; k < samples.size(); ++k) {
            EXPECT_LE(glm::length(samples[k].position - samples[k - 1].position), 10.001f);
            // Rounding can push the dot product of two equal unit vectors just above 1, where acos
            // gives NaN, hence the clamp.
            const double turn =
                std::acos(std::min(1.0f, glm::dot(samples[k].tangent, samples[k - 1].tangent)));
            EXPECT_LE(turn * 180 / M_PI, 2.001);
        }
    }
}

TEST(PhysicsTrack, ALoopClosesAndTravelGoesRoundIt) {
    // Each transition turns 40 / 400 = 0.1 rad, which leaves pi - 0.2 rad for each arc, about
    // 588.3 m. The straights get the rest, about 831.7 m each, so the total comes to 3000.
    const Track t("loop", physics_scene::Loop(3000, 200, 40));
    EXPECT_NEAR(t.totalLength(), 3000, 1e-6);
    const TrackLocation start{0, 10};
    const TrackLocation back = t.Advance(start, 3000);
    EXPECT_EQ(back.piece, 0);
    EXPECT_NEAR(back.offset, 10, 1e-6);
    // 10 m back reaches the start of piece 0; the other 10 m come off the end of the last piece, a
    // 40 m transition, giving offset 30.
    const TrackLocation behind = t.Advance(start, -20);
    EXPECT_EQ(behind.piece, t.pieceCount() - 1);
    EXPECT_NEAR(behind.offset, t.piece(t.pieceCount() - 1).length - 10, 1e-6);
}

TEST(PhysicsTrack, JunctionsFollowTheEnabledGuideBothWays) {
    // From a, straight on to b or off round the curve c.
    std::vector<TrackPieceDef> pieces = {Piece("a", TrackPieceKind::Straight, 50),
                                         Piece("b", TrackPieceKind::Straight, 50),
                                         ArcPiece("c", 100, 20)};
    // Without this, c would follow b, the piece before it in the list. Its guide starts disabled
    // so that b is the one enabled branch.
    pieces[2].after = "a";
    pieces[2].guide = false;
    Track t("t", pieces);
    EXPECT_EQ(t.NextPiece(0), 1);
    bool end = false;
    EXPECT_EQ(t.Advance({0, 40}, 30, &end), (TrackLocation{1, 20}));
    // Between these two calls no branch at a is enabled. A track cannot be built in that state,
    // but SetGuide has to pass through it without throwing.
    t.SetGuide("b", false);
    t.SetGuide("c", true);
    EXPECT_EQ(t.NextPiece(0), 2);
    EXPECT_EQ(t.Advance({0, 40}, 30), (TrackLocation{2, 20}));
    // Backwards from either branch comes back onto a; past a's start is the track end.
    EXPECT_EQ(t.PreviousPiece(2), 0);
    // 5 m back along c and 50 m along a leave 45 m with no track, so the travel stops at the start
    // of a and sets the flag.
    const TrackLocation out = t.Advance({2, 5}, -100, &end);
    EXPECT_TRUE(end);
    EXPECT_EQ(out, (TrackLocation{0, 0}));
    EXPECT_THROW(t.SetGuide("nowhere", true), std::invalid_argument);
}

TEST(PhysicsTrack, NearestFindsThePlaceOnTheRail) {
    const Track t("t", {Piece("s", TrackPieceKind::Straight, 100), ArcPiece("r", 100, 90)});
    const TrackLocation onStraight = t.Nearest(engine::Vec3(3, 1, 42));
    EXPECT_EQ(onStraight.piece, 0);
    EXPECT_NEAR(onStraight.offset, 42, 1e-3);
    // On the arc, a point toward the centre lands at the same angle.
    const engine::Vec3 p(100 - 90 * std::cos(M_PI / 6), 0, 100 + 90 * std::sin(M_PI / 6));
    const TrackLocation onArc = t.Nearest(p);
    EXPECT_EQ(onArc.piece, 1);
    EXPECT_NEAR(onArc.offset, 100 * M_PI / 6, 1e-2);
}

TEST(PhysicsTrack, TrackThatCannotBeLaidIsAClearError) {
    struct Case {
        const char* what;
        std::vector<TrackPieceDef> pieces;
        std::vector<std::string> said;
    };
    // These helpers take the piece by value and return the changed copy, so they can be nested
    // inside the table.
    auto at = [](TrackPieceDef d, glm::dvec3 p, double heading = 0) {
        d.start = TrackStart{p, heading};
        return d;
    };
    auto after = [](TrackPieceDef d, std::string a) {
        d.after = std::move(a);
        return d;
    };
    auto joins = [](TrackPieceDef d, std::string j) {
        d.joins = std::move(j);
        return d;
    };
    auto unguided = [](TrackPieceDef d) {
        d.guide = false;
        return d;
    };
    const auto straight = [](const char* n, double l) {
        return Piece(n, TrackPieceKind::Straight, l);
    };
    // NaN compares false with everything, so a check such as length <= 0 would not catch it; the
    // table expects a message of its own.
    TrackPieceDef notFinite = straight("n", NAN);
    const std::vector<Case> cases = {
        {"a gap between pieces",
         {straight("a", 100), after(at(straight("b", 50), {5, 0, 100}), "a")},
         {"'b'", "'a'", "do not join"}},
        {"a turn between pieces",
         {straight("a", 100), after(at(straight("b", 50), {0, 0, 100}, 30), "a")},
         {"'b'", "do not join"}},
        {"a loop that does not close",
         {straight("a", 100), ArcPiece("b", 50, 90), joins(straight("c", 40), "a")},
         {"'c'", "'a'", "do not join"}},
        {"a junction with no enabled guide",
         {straight("a", 10), unguided(straight("b", 10)),
          unguided(after(ArcPiece("c", 50, 10), "a"))},
         {"junction", "'a'", "no enabled guide", "'b'", "'c'"}},
        {"no length", {straight("a", 10), straight("z", 0)}, {"'z'", "length must be positive"}},
        {"a length that is not a number", {notFinite}, {"'n'", "not finite"}},
        {"an arc without radius", {ArcPiece("r", 0, 30)}, {"'r'", "positive radius"}},
        {"an arc without angle", {ArcPiece("r", 30, 0)}, {"'r'", "non-zero angle"}},
        {"after a piece that does not exist",
         {straight("a", 10), after(straight("b", 10), "q")},
         {"'b'", "'q'", "not a piece"}},
        {"two pieces of one name", {straight("a", 10), straight("a", 10)}, {"'a'", "same name"}},
        {"no pieces", {}, {"no pieces"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message has to be read as well as the type, so the exception is caught by hand. An
        // exception of another type escapes and fails the test.
        try {
            Track t("route", c.pieces);
            ADD_FAILURE() << "no error";
        } catch (const ContentError& e) {
            const std::string message = e.what();
            // Every error also has to name the track, so that a level with several tracks shows
            // which one is wrong.
            EXPECT_NE(message.find("'route'"), std::string::npos) << message;
            for (const std::string& s : c.said)
                EXPECT_NE(message.find(s), std::string::npos) << message;
        }
    }
}

}  // namespace
