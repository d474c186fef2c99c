#include "shell/web/WebView.h"

#include "foundation/base/LogClass.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>

// Qt's process-wide context that every OpenGL context shares with (exported by QtGui).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
QString& ModulePathOverride()
{
    static QString path;
    return path;
}

TCreateWebViewFn GEntry = nullptr;
bool GTried = false;

// The engine's views and its compositor share their OpenGL textures through Qt's global share
// context. Linked into the program, the engine makes it while the application object is built;
// loaded later, it must exist before the engine's libraries load.
void EnsureShareContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
    // Widgets read the attribute when they make their contexts, all after this; Qt's warning that it
    // comes after the application object is left out.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
        if (!Text.contains(QLatin1String("AA_ShareOpenGLContexts")) && previous)
            previous(Type, Context, Text);
    });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

TCreateWebViewFn LoadModule()
{
    if (GTried)
        return GEntry;
    GTried = true;
    const QString path = !ModulePathOverride().isEmpty()
                             ? ModulePathOverride()
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/libcorvane_webview.so");
    EnsureShareContext();
    QLibrary lib(path);
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    GEntry = reinterpret_cast<TCreateWebViewFn>(lib.resolve(CORVANE_WEBVIEW_ENTRY));
    LogMsg(GEntry ? QStringLiteral("Page view module loaded: ") + path
                  : QStringLiteral("Page view module not loaded: ") + lib.errorString());
    return GEntry;
}
} // namespace

bool LoadWebViewModule() { return LoadModule() != nullptr; }

std::unique_ptr<IWebView> CreateWebView(QWidget* Parent, const TWebViewOptions& Options)
{
    const TCreateWebViewFn create = LoadModule();
    return std::unique_ptr<IWebView>(create ? create(Parent, &Options) : nullptr);
}

bool WebViewModuleLoaded() { return GEntry != nullptr; }

void SetWebViewModulePath(const QString& Path)
{
    ModulePathOverride() = Path;
    if (!GEntry)
        GTried = false;
}
