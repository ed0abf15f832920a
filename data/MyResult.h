#pragma once

#include <memory>

struct st_mysql_res;

// A stored result set, freed with mysql_free_result.
struct MyResultDeleter {
    void operator()(st_mysql_res* result) const;
};
using MyResult = std::unique_ptr<st_mysql_res, MyResultDeleter>;
