// The functions of libgettextpo that quorvant-cli uses, forwarded to the library, which is
// opened the first time one is called: a run that reads or writes no PO file does not load it
// (nor libunistring beneath it).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <gettext-po.h>

namespace {

void* Library()
{
    static void* const handle = [] {
        void* h = dlopen("libgettextpo.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            std::fprintf(stderr, "quorvant-cli: libgettextpo cannot be loaded (%s)\n", why ? why : "libgettextpo.so.0");
            std::exit(1);
        }
        return h;
    }();
    return handle;
}

template <typename Function>
Function Find(const char* name)
{
    void* symbol = dlsym(Library(), name);
    if (!symbol) {
        std::fprintf(stderr, "quorvant-cli: libgettextpo has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<Function>(symbol);
}

}  // namespace

// The header renames some functions to their current versions (po_file_read_v3, ...): the
// names are expanded before they become the symbols looked up.
#define QUORVANT_NAME_TEXT(name) #name
#define QUORVANT_SYMBOL_TEXT(name) QUORVANT_NAME_TEXT(name)
#define QUORVANT_FORWARD(result, name, parameters, arguments)                                    \
    extern "C" result name parameters                                                            \
    {                                                                                            \
        static const auto function = Find<result(*) parameters>(QUORVANT_SYMBOL_TEXT(name));     \
        return function arguments;                                                               \
    }

QUORVANT_FORWARD(po_file_t, po_file_create, (void), ())
QUORVANT_FORWARD(po_file_t, po_file_read, (const char* filename, po_xerror_handler_t handler), (filename, handler))
QUORVANT_FORWARD(po_file_t, po_file_write, (po_file_t file, const char* filename, po_xerror_handler_t handler),
                 (file, filename, handler))
QUORVANT_FORWARD(void, po_file_free, (po_file_t file), (file))
QUORVANT_FORWARD(const char* const*, po_file_domains, (po_file_t file), (file))
QUORVANT_FORWARD(char*, po_header_field, (const char* header, const char* field), (header, field))
QUORVANT_FORWARD(po_message_iterator_t, po_message_iterator, (po_file_t file, const char* domain), (file, domain))
QUORVANT_FORWARD(void, po_message_iterator_free, (po_message_iterator_t iterator), (iterator))
QUORVANT_FORWARD(po_message_t, po_next_message, (po_message_iterator_t iterator), (iterator))
QUORVANT_FORWARD(void, po_message_insert, (po_message_iterator_t iterator, po_message_t message), (iterator, message))
QUORVANT_FORWARD(po_message_t, po_message_create, (void), ())
QUORVANT_FORWARD(const char*, po_message_msgctxt, (po_message_t message), (message))
QUORVANT_FORWARD(void, po_message_set_msgctxt, (po_message_t message, const char* text), (message, text))
QUORVANT_FORWARD(const char*, po_message_msgid, (po_message_t message), (message))
QUORVANT_FORWARD(void, po_message_set_msgid, (po_message_t message, const char* text), (message, text))
QUORVANT_FORWARD(const char*, po_message_msgid_plural, (po_message_t message), (message))
QUORVANT_FORWARD(const char*, po_message_msgstr, (po_message_t message), (message))
QUORVANT_FORWARD(void, po_message_set_msgstr, (po_message_t message, const char* text), (message, text))
QUORVANT_FORWARD(const char*, po_message_msgstr_plural, (po_message_t message, int index), (message, index))
QUORVANT_FORWARD(void, po_message_set_comments, (po_message_t message, const char* text), (message, text))
QUORVANT_FORWARD(const char*, po_message_extracted_comments, (po_message_t message), (message))
QUORVANT_FORWARD(void, po_message_set_extracted_comments, (po_message_t message, const char* text), (message, text))
QUORVANT_FORWARD(int, po_message_is_fuzzy, (po_message_t message), (message))
QUORVANT_FORWARD(void, po_message_set_fuzzy, (po_message_t message, int fuzzy), (message, fuzzy))
QUORVANT_FORWARD(int, po_message_is_obsolete, (po_message_t message), (message))
