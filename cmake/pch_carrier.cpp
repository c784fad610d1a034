// Carries the shared precompiled toolkit headers of the libraries.
