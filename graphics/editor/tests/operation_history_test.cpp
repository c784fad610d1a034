/*
 * Runs undoable operations through a history and through composite stacks, and checks what is
 * kept, undone, redone and released. Most tests feed scripted operations, whose Do succeeds, fails
 * or throws on request, into Execute, then compare entry names, the current index and reference
 * counts. Where the order of calls matters, the operations share one journal string, so a single
 * comparison shows which Do and Undo ran and in what order. The stack tests also call Do and Undo
 * directly, without a history.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "graphics/editor/element_operations.h"
#include "graphics/editor/operation_history.h"

using namespace graphics::components;

namespace {

// Logs its calls into a shared journal; its Do answers as told, or throws.
class CScripted : public COperation
{
public:
    // The base is initialised before the members, so the name is copied from tag before tag is
    // moved into m_tag.
    CScripted(std::string tag, std::string* journal)
        : COperation(wxString(tag)), m_tag(std::move(tag)), m_journal(journal)
    {}
    // The adopted pointer holds the first reference, so a fresh operation has a count of 1; the
    // reference count checks below build on that.
    static peru::P<CScripted> Create(const std::string& tag, std::string* journal)
    {
        return peru::adoptPtr(new CScripted(tag, journal));
    }
    bool Do() override
    {
        // Logged before the throw and the answer, so a failed Do still leaves its mark in the
        // journal.
        if (m_journal)
            *m_journal += "do" + m_tag + " ";
        if (throws)
            throw std::runtime_error("broken");
        return succeeds;
    }
    void Undo() override
    {
        if (m_journal)
            *m_journal += "undo" + m_tag + " ";
    }
    // Public so that a test can change the answer between two calls, such as a first Do that
    // succeeds and a redo that fails.
    bool succeeds = true;
    bool throws = false;

private:
    std::string m_tag;
    // Borrowed: the string must outlive the operation. Null turns logging off.
    std::string* m_journal;
};

// Joins the names without a separator, so entries A and D read "AD"; one-letter names keep that
// unambiguous.
std::string entries(const COperationHistory& history)
{
    std::string out;
    for (int i = 0; i < history.GetCount(); ++i)
        out += history.GetEntry(i)->GetName().utf8_string();
    return out;
}

// A null operation becomes "-", which lets the case table tell it from an operation with an empty
// name.
std::string nameOf(const peru::P<COperation>& operation)
{
    return operation ? operation->GetName().utf8_string() : "-";
}

TEST(OperationHistory, ScriptsGiveEntriesCurrentAndTheUndoAndRedoOperations)
{
    // Steps: "+X" executes X (succeeding), "!X" executes X whose Do fails, "u" undoes, "r" redoes.
    struct Case
    {
        std::vector<std::string> steps;
        std::string entries;
        // Index of the newest entry that is done, or -1 when nothing is left to undo.
        int current;
        std::string undo, redo;
    };
    // In the branch case A, B, C reach index 2, two undos go back to 0, and D replaces B and C at
    // index 1, giving "AD". A failing F changes nothing: B can still be redone. Surplus undos and
    // redos have no effect.
    const Case cases[] = {
        {{}, "", -1, "-", "-"},
        {{"+A"}, "A", 0, "A", "-"},
        {{"+A", "u"}, "A", -1, "-", "A"},
        {{"+A", "u", "r"}, "A", 0, "A", "-"},
        {{"+A", "+B", "+C", "u", "u", "+D"}, "AD", 1, "D", "-"},
        {{"+A", "+B", "u", "!F"}, "AB", 0, "A", "B"},
        {{"!F"}, "", -1, "-", "-"},
        {{"+A", "u", "u", "u"}, "A", -1, "-", "A"},
        {{"+A", "r", "r"}, "A", 0, "A", "-"},
        {{"+A", "+B", "u", "u", "r"}, "AB", 0, "A", "B"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& s : c.steps)
            trace += s + ",";
        SCOPED_TRACE(trace);
        peru::P<COperationHistory> history;
        createOperationHistory(history);
        for (const std::string& step : c.steps) {
            if (step == "u") {
                history->Undo();
            } else if (step == "r") {
                history->Redo();
            } else {
                auto op = CScripted::Create(step.substr(1), nullptr);
                // Must be set before Execute, which calls Do at once and returns its answer.
                op->succeeds = step[0] == '+';
                EXPECT_EQ(history->Execute(op), op->succeeds);
            }
        }
        EXPECT_EQ(entries(*history), c.entries);
        EXPECT_EQ(history->GetCurrent(), c.current);
        // Both answers follow from the index alone: with "AB" and current 0, one entry can be
        // undone and, as 0 < 1, one redone.
        EXPECT_EQ(history->CanUndo(), c.current >= 0);
        EXPECT_EQ(history->CanRedo(), c.current < history->GetCount() - 1);
        EXPECT_EQ(nameOf(history->GetUndoOperation()), c.undo);
        EXPECT_EQ(nameOf(history->GetRedoOperation()), c.redo);
    }
}

TEST(OperationHistory, DropsTheRedoBranchAndReleasesItsOperations)
{
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    auto a = CScripted::Create("A", nullptr), b = CScripted::Create("B", nullptr);
    history->Execute(a);
    history->Execute(b);
    // One reference is the local b, the other is the history's entry.
    EXPECT_EQ(b->getRefCount(), 2);
    history->Undo();
    // B is undone at this point, so executing D cuts it off and only the local reference remains.
    history->Execute(CScripted::Create("D", nullptr));
    EXPECT_EQ(b->getRefCount(), 1);
    history->Clear();
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(history->GetCurrent(), -1);
    EXPECT_FALSE(history->CanUndo());
    EXPECT_FALSE(history->CanRedo());
}

TEST(OperationHistory, ACallsUndoAndRedoAndAFailedRedoStillAdvances)
{
    std::string journal;
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    auto a = CScripted::Create("A", &journal);
    history->Execute(a);
    history->Undo();
    // Changed after the first success, so that only the redo fails.
    a->succeeds = false;
    EXPECT_FALSE(history->Redo());
    // The index moves from -1 to 0 although Do returned false: a redo does not hold its place on
    // failure, unlike Execute, which keeps no failed operation.
    EXPECT_EQ(history->GetCurrent(), 0);
    EXPECT_EQ(journal, "doA undoA doA ");
}

TEST(OperationHistory, AnExceptionOutOfDoLeavesTheHistoryUnchanged)
{
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    history->Execute(CScripted::Create("A", nullptr));
    history->Execute(CScripted::Create("B", nullptr));
    history->Undo();
    // A is current and B is waiting for redo when X throws, so "AB" with index 0 shows that the
    // redo branch is not cut before Do has returned. The count of 1 shows that X is not held
    // either.
    auto broken = CScripted::Create("X", nullptr);
    broken->throws = true;
    EXPECT_THROW(history->Execute(broken), std::runtime_error);
    EXPECT_EQ(entries(*history), "AB");
    EXPECT_EQ(history->GetCurrent(), 0);
    EXPECT_EQ(broken->getRefCount(), 1);
}

TEST(OperationHistory, TheExecutionAfterAFullHistoryDropsTheOldestEntry)
{
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    auto first = CScripted::Create("first", nullptr);
    history->Execute(first);
    // Starts at 1 because "first" is already in: 1 + 99999 entries fill the history to exactly
    // 100000 without dropping any.
    for (int i = 1; i < 100000; ++i)
        history->Execute(CScripted::Create("", nullptr));
    EXPECT_EQ(history->GetCount(), 100000);
    EXPECT_EQ(history->GetEntry(0), first);
    auto last = CScripted::Create("last", nullptr);
    history->Execute(last);
    EXPECT_EQ(history->GetCount(), 100000);
    // The count stays at 100000, so the newest entry is at index 99999 and the former second entry
    // has moved to index 0.
    EXPECT_EQ(history->GetCurrent(), 99999);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(history->GetUndoOperation(), last);
}

// A view's own, smaller limit: the oldest steps go, undo stops at the oldest kept one, and the redo branch is
// dropped before the limit counts.
TEST(OperationHistory, ASetLimitKeepsThatManyOlderStepsBesideTheNewest)
{
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    history->SetLimit(3);
    std::string journal;
    for (const char* tag : {"1", "2", "3", "4", "5", "6"})
        history->Execute(CScripted::Create(tag, &journal));
    // Three older steps plus the newest make four: 3, 4, 5 and 6 remain, 1 and 2 are gone.
    EXPECT_EQ(history->GetCount(), 4);
    journal.clear();
    while (history->CanUndo())
        history->Undo();
    EXPECT_EQ(journal, "undo6 undo5 undo4 undo3 ");
    // Redoes 3 only, so 7 cuts off 4, 5 and 6 and the history holds 3 and 7.
    history->Redo();
    history->Execute(CScripted::Create("7", nullptr));
    EXPECT_EQ(history->GetCount(), 2) << "the redo branch went first";
}

TEST(OperationStack, AFailingChildHasItsDonePredecessorsUndoneNewestFirst)
{
    std::string journal;
    peru::P<COperationStack> stack = peru::adoptPtr(new COperationStack("stack"));
    stack->Add(CScripted::Create("1", &journal));
    stack->Add(CScripted::Create("2", &journal));
    auto third = CScripted::Create("3", &journal);
    third->succeeds = false;
    stack->Add(third);
    stack->Add(CScripted::Create("4", &journal));
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    EXPECT_FALSE(history->Execute(stack));
    // The failing child is not undone itself, and the fourth is not started. The stack cleans up
    // before it reports failure, so the history has nothing to revert and keeps no entry.
    EXPECT_EQ(journal, "do1 do2 do3 undo2 undo1 ");
    EXPECT_EQ(history->GetCount(), 0);
    EXPECT_EQ(stack->GetKind(), kOperationStack);

    journal.clear();
    // The same stack can run again after a failure; this time all four children run, and Undo
    // walks them backwards.
    third->succeeds = true;
    EXPECT_TRUE(stack->Do());
    stack->Undo();
    EXPECT_EQ(journal, "do1 do2 do3 do4 undo4 undo3 undo2 undo1 ");
}

TEST(OperationStack, AnEmptyCompositeSucceedsAndTheElementStackIsAPlainKind)
{
    peru::P<COperationStack> stack = peru::adoptPtr(new COperationStack(""));
    // With no child there is none that could fail, so the answer is true.
    EXPECT_TRUE(stack->Do());
    stack->Undo();
    EXPECT_EQ(stack->GetName(), "");

    peru::P<COperationStackElement> elementStack;
    createOperation(elementStack, nullptr, "Move or Resize");
    EXPECT_TRUE(elementStack->Do());
    EXPECT_EQ(elementStack->GetKind(), kOperationPlain);
    EXPECT_FALSE(elementStack->NeedsRebuild());
    EXPECT_EQ(elementStack->GetName(), "Move or Resize");
}

TEST(OperationStack, ReleasingTheLastReferenceReleasesWhatTheOperationHeld)
{
    peru::P<CScripted> kept = CScripted::Create("kept", nullptr);
    {
        peru::P<COperationStack> stack = peru::adoptPtr(new COperationStack("stack"));
        stack->Add(kept);
        // The temporary pointer is gone when the statement ends, which leaves three references:
        // the local one, the child from Add and the one from AddReference.
        stack->AddReference(peru::P<peru::IBase>(kept.get()));
        EXPECT_EQ(kept->getRefCount(), 3);
    }
    // Leaving the scope destroyed the stack, which gave back both of its references.
    EXPECT_EQ(kept->getRefCount(), 1);
}

} // namespace
