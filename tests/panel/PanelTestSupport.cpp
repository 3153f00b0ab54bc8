#include "PanelTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

QApplication& panelTestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // Qt wants a private runtime directory; give it one rather than a warning per test.
        const auto runtime =
            std::filesystem::temp_directory_path() / ("phonarium-xdg-" + std::to_string(::getuid()));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    }
    static int argc = 1;
    static char name[] = "panel_tests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);  // lives until the test program ends
}

// Fontconfig keeps its font cache until the process ends and Qt never releases it; under the
// leak checker that is reported as a leak of the library, not of this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
