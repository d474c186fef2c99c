// Corvane entry point. The main window is not assembled yet; the program says so and ends.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    std::fprintf(stderr, "Corvane %s: the libraries are built, but the application window is not yet assembled.\n",
                 CORVANE_VERSION);
    return 0;
}
