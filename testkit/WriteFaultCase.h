#pragma once
// A test's case of a write fault, run as the fault needs (see
// RunAsTheFaultNeeds): a child's failure, or a child that could not give up
// root, shows as this test's failure or skip.

#include "testkit/WriteFaults.h"

#include <QTest>

inline void CheckWriteFault(TWriteFault fault, void (*check)(TWriteFault))
{
    const TFaultRun run = RunAsTheFaultNeeds(fault, [fault, check] {
        check(fault);
        return !QTest::currentTestFailed();
    });
    if (run == TFaultRun::NoOrdinaryUser)
        QSKIP("cannot become an unprivileged user here");
    QVERIFY2(run != TFaultRun::ChildFailed, "the unprivileged run failed (see above)");
}
