// Fontconfig keeps its font cache until the process ends and Qt never releases it; under the
// leak checker that is reported as a leak of the library, not of this program. (Compiled into
// the panel's test programs; without a sanitizer nobody calls it.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
