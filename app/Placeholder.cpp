// Application sources live here.
