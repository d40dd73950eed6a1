// The translation unit that carries the libraries' precompiled standard headers.
