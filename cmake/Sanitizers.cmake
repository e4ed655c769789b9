# Filled in with the sanitizer build options.
