/*
 * PieceStore keeps text pieces by numeric id across bridge messages. join builds one message's
 * text from literal strings and references to kept pieces without changing the store; apply then
 * records the message's reset, drops and keeps. The tests pin down which pieces a message may
 * name, how reset, drop and keep in the same message interact, and that join caps the joined
 * length. A refused message leaves the store as it was.
 */
#include "shell/bridge_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelliquart::shell {
namespace {

// Builds a message that keeps the given pieces and joins the given parts; drop stays empty and
// reset stays false unless a case sets them.
PieceMessage keeping(std::vector<std::pair<PieceId, std::string>> keep, std::vector<TextPart> text) {
    PieceMessage message;
    message.keep = std::move(keep);
    message.text = std::move(text);
    return message;
}

// Each case starts from a store that keeps piece 1 = "[1,2]" and piece 2 = "[3]" (a first message kept them).
TEST(BridgePieces, AMessageJoinsTheSameTextFromLiteralsAndKeptPieces) {
    struct Case {
        const char* name;
        PieceMessage message;
        std::string joined;  // empty: refused with the error below
        std::string error;
        std::size_t kept_after;  // pieces kept once an accepted message is applied
    };
    // Drops piece 1 and names it in the same message, so the drop is seen to apply before the text
    // is joined.
    PieceMessage dropped_then_named = keeping({}, {std::string("{\"a\":"), PieceId{1}, std::string("}")});
    dropped_then_named.drop = {1};
    PieceMessage reset_then_named = keeping({}, {PieceId{2}});
    reset_then_named.reset = true;
    PieceMessage reset_and_kept_anew = keeping({{2, "[9]"}}, {PieceId{2}});
    reset_and_kept_anew.reset = true;
    // A message with no text at all, not merely empty text: join gives "", and apply still adds
    // piece 5, making three kept pieces.
    PieceMessage only_keeps = keeping({{5, "x"}}, {});
    only_keeps.text.reset();
    const std::vector<Case> cases = {
        {"kept pieces only named",
         keeping({},
                 {std::string("{\"a\":"), PieceId{1}, std::string(",\"b\":"), PieceId{2}, std::string("}")}),
         "{\"a\":[1,2],\"b\":[3]}", "", 2},
        {"a new piece is kept and used at once",
         keeping({{3, "[4]"}}, {PieceId{3}, std::string("+"), PieceId{1}}), "[4]+[1,2]", "", 3},
        {"a piece kept again replaces the old text", keeping({{1, "[7]"}}, {PieceId{1}}), "[7]", "", 2},
        {"an unknown piece refuses the message", keeping({{3, "[4]"}}, {PieceId{3}, PieceId{8}}), "",
         "Invalid bridge message: no kept piece 8", 2},
        {"a piece dropped by the same message is unknown", dropped_then_named, "",
         "Invalid bridge message: no kept piece 1", 2},
        {"a reset forgets what the previous document kept", reset_then_named, "",
         "Invalid bridge message: no kept piece 2", 2},
        {"a reset keeps what the same message keeps", reset_and_kept_anew, "[9]", "", 1},
        {"a message that only keeps joins no text", only_keeps, "", "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceStore store;
        store.apply(keeping({{1, "[1,2]"}, {2, "[3]"}}, {}));
        // A copy is made because the case is const and the accepted message is later moved into
        // apply.
        auto message = c.message;
        // join runs before apply but already sees the message's own keeps, drops and reset. For
        // example, "[4]+[1,2]" uses piece 3, which only this message keeps.
        const auto joined = store.join(message);
        if (!c.error.empty()) {
            ASSERT_FALSE(joined);
            EXPECT_EQ(joined.error(), c.error);
            EXPECT_EQ(store.size(), c.kept_after);  // a refused message changes nothing
            continue;
        }
        ASSERT_TRUE(joined) << joined.error();
        EXPECT_EQ(*joined, c.joined);
        // Only accepted messages are applied. For example, the reset case that keeps piece 2 anew
        // ends with one piece, because the reset clears pieces 1 and 2 before "[9]" is kept.
        store.apply(std::move(message));
        EXPECT_EQ(store.size(), c.kept_after);
    }
}

// However a message is put together, its joined text is no longer than a whole message may be: one piece
// named many times is refused before anything is reserved for it.
TEST(BridgePieces, AJoinedTextLongerThanAMessageMayBeIsRefused) {
    struct Case {
        const char* name;
        std::vector<TextPart> text;
        bool refused;
    };
    const Case cases[] = {
        {"at the limit", {PieceId{1}, PieceId{1}, std::string("xx")}, false},
        {"one byte more", {PieceId{1}, PieceId{1}, std::string("xxx")}, true},
        {"one piece named over and over", std::vector<TextPart>(1'000'000, PieceId{1}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceStore store(10);
        store.apply(keeping({{1, "four"}}, {}));
        const auto joined = store.join(keeping({}, c.text));
        ASSERT_EQ(joined.has_value(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(joined.error(), "Invalid bridge message: longer than 10 bytes");
        }
    }
}

TEST(BridgePieces, DroppedPiecesAreForgottenAndLaterMessagesCannotNameThem) {
    PieceStore store;
    store.apply(keeping({{1, "a"}, {2, "b"}}, {}));
    PieceMessage next = keeping({{3, "c"}}, {PieceId{2}, PieceId{3}});
    next.drop = {1, 42};  // an id that was never kept is no failure
    // Piece 1 is dropped and piece 3 is kept by the same message, so naming 2 then 3 joins "bc".
    ASSERT_EQ(store.join(next).value(), "bc");
    store.apply(std::move(next));
    // Two pieces remain: 1 is dropped, 42 changes nothing, and 3 is added beside 2.
    EXPECT_EQ(store.size(), 2U);
    const auto later = store.join(keeping({}, {PieceId{1}}));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "Invalid bridge message: no kept piece 1");
}

}  // namespace
}  // namespace pelliquart::shell
