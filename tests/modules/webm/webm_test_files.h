#ifndef VEXEL_TESTS_MODULES_WEBM_TEST_FILES_H
#define VEXEL_TESTS_MODULES_WEBM_TEST_FILES_H

// A folder of its own per test for the WebM files the test writes; removed with the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/string/ustring.h"

class WebmTestFiles {
    std::string dir;
    std::vector<std::string> names;

public:
    WebmTestFiles() {
        char templ[] = "/tmp/vexel_webm_XXXXXX";
        if (mkdtemp(templ)) {
            dir = templ;
        }
    }
    ~WebmTestFiles() {
        for (const std::string &name : names) {
            unlink(name.c_str());
        }
        rmdir(dir.c_str());
    }
    WebmTestFiles(const WebmTestFiles &) = delete;
    WebmTestFiles &operator=(const WebmTestFiles &) = delete;

    // A path in the folder that no file has.
    String absent() const { return String((dir + "/absent.webm").c_str()); }

    String write(const std::vector<uint8_t> &p_bytes, const char *p_extension = ".webm") {
        const std::string name = dir + "/clip" + std::to_string(names.size()) + p_extension;
        FILE *f = fopen(name.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (!p_bytes.empty()) { // an empty vector has no data pointer to hand over
                fwrite(p_bytes.data(), 1, p_bytes.size(), f);
            }
            fclose(f);
        }
        names.push_back(name);
        return String(name.c_str());
    }
};

#endif // VEXEL_TESTS_MODULES_WEBM_TEST_FILES_H
