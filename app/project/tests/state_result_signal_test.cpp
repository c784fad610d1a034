// A worker's outcome handed to the window's thread: nothing, a result, or an error that outlives the worker's own.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/project/state_result_signal.h"

namespace {

using peru::P;

TEST(StateResultSignal, WorkerHandsOverResultOrError)
{
    P<med::CStateResultSignal> fresh = med::CStateResultSignal::create();
    EXPECT_FALSE(fresh->isDone()) << "a fresh object is not done and does not block";
    EXPECT_FALSE(fresh->hasError());

    P<med::CStateResultSignal> nothing = med::CStateResultSignal::create();
    // The thread holds its own reference through the copied pointer. Joining it before the checks
    // orders its writes ahead of the reads here.
    std::thread([nothing] { nothing->signalDone(); }).join();
    EXPECT_TRUE(nothing->isDone());
    EXPECT_FALSE(nothing->hasError());
    // Done without a result reads as an empty text, not as an error.
    EXPECT_EQ(nothing->getResult(), "");

    P<med::CStateResultSignal> result = med::CStateResultSignal::create();
    std::thread([result] {
        // Text beyond ASCII must come through the handover unchanged.
        result->setResult(wxString::FromUTF8("projekt gespeichert \xc3\xa4"));
        result->signalDone();
    }).join();
    EXPECT_FALSE(result->hasError());
    EXPECT_EQ(result->getResult(), wxString::FromUTF8("projekt gespeichert \xc3\xa4"));

    P<med::CStateResultSignal> failed = med::CStateResultSignal::create();
    std::thread([failed] {
        auto error = std::make_unique<med::CError>(16, wxString::FromUTF8("Speichern fehlgeschlagen \xc3\xbc"));
        // The error is passed by reference and destroyed before the signal, so the object has to
        // keep a copy of its own.
        failed->setError(*error);
        // Overwrites the freed texts' memory, so a shared pointer would show in the texts below.
        error.reset();
        auto other = std::make_unique<med::CError>(3, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
        failed->signalDone();
    }).join();
    ASSERT_TRUE(failed->isDone());
    // Stops the test here if no error was stored, before one is asked for.
    ASSERT_TRUE(failed->hasError());
    // Built afresh from the same code and text, so the comparisons below owe nothing to the
    // worker's memory.
    const med::CError expected(16, wxString::FromUTF8("Speichern fehlgeschlagen \xc3\xbc"));
    const med::CError error = failed->getError();
    EXPECT_EQ(error.getCode(), 16);
    EXPECT_STREQ(error.getMessage(), expected.getMessage());
    EXPECT_STREQ(error.getCodeName(), expected.getCodeName());
    EXPECT_EQ(error.getDetails(), nullptr);
}

} // namespace
