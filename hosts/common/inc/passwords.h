/* Passwords within texts, as connection strings and what drivers say of them hold them. */
#ifndef KELHOST_PASSWORDS_H
#define KELHOST_PASSWORDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelhost {

struct TextPart {
    size_t begin;
    size_t end; /* behind the last byte */
};

/* Where passwords stand, in order: values of keys like PWD and PASSWORD ("KEY=value;", "KEY={value};", key='value'),
 * and what stands between ':' and '@' in scheme://user:password@host. Rather too much than too little: a value without
 * an end reaches to the end of the text. */
std::vector<TextPart> passwordsIn(std::string_view text);

/* The text with "***" in place of each password. */
std::string withoutPasswords(std::string_view text);

/* The same for a text that somebody made who knew the connection string: its passwords are replaced also where they
 * stand alone. */
std::string withoutPasswords(std::string_view text, std::string_view connection);

}  // namespace kelhost

#endif
