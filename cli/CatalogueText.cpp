#include "cli/CatalogueText.h"

#include "cli/CliMessages.h"

std::string Filled(const char* english, std::initializer_list<std::string> arguments)
{
    std::string out = Translated(english);
    size_t from = 0;
    for (const std::string& argument : arguments) {
        const size_t at = out.find("%s", from);
        if (at == std::string::npos) break;
        out.replace(at, 2, argument);
        from = at + argument.size();
    }
    return out;
}
