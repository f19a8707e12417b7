if(MURKLINE_SANITIZE)
  # The vptr check is left out: the web engine's libraries carry their own
  # copies of standard-library classes, and the check misreads their objects
  # when the program's instrumented copy of an inline function is bound in.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
