// The test programs' common headers (cmake/Pch.cmake).
#include "widgets.h"

#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
