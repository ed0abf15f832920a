#pragma once

struct st_mysql;

// Sets one option of a connection attempt on its handle. An option the client library does not
// take fails the attempt before anything is sent: one that silently did not apply (a security
// option above all) would be worse than no connection. Raises EMyError (Unsent) with the
// connection-failure text and the library's reason. `option` is a mysql_option; `name` names it.
void SetConnectOption(st_mysql* handle, int option, const void* value, const char* name);

// SetConnectOption with the option's name spelt by the preprocessor, so it is written once.
#define SET_CONNECT_OPTION(handle, option, value) SetConnectOption(handle, option, value, #option)
