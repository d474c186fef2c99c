#pragma once
// Makes a program-wide logger in a temporary folder for a test's duration and gives its lines.
#include "foundation/base/LogClass.h"
#include <QTemporaryDir>

class TLogCapture {
public:
    TLogCapture()
    {
        auto l = std::make_unique<TAppLogger>(FDir.path(), QStringLiteral("capture"));
        l->SetAutoSave(false);
        FLog = l.get();
        SetAppLogger(std::move(l));
    }
    ~TLogCapture() { SetAppLogger(nullptr); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;
    QString Text() const { return FLog->Lines().join(QLatin1Char('\n')); }

private:
    QTemporaryDir FDir;
    TAppLogger* FLog;
};
