// The failure of one SQLite call, as a value: SQLite's extended result code and its message.
#pragma once

#include <string>

namespace pelliquart::sqlite {

struct Error {
    int code = 0;         // extended result code (SQLITE_BUSY, SQLITE_CONSTRAINT_CHECK, SQLITE_MISMATCH, ...)
    std::string message;  // the text that error messages of the system quote after their own prefix
};

}  // namespace pelliquart::sqlite
