# Prints "folder/: Name" for every class or struct defined outside any namespace in the files
# given. clang-format starts every block at global or namespace scope at column 0 and closes a
# namespace with "}  // namespace" (a namespace of one line with a bare "}"), so a stack of the
# blocks opened at column 0 tells the scope.
function inside(kind,  i) { for (i = 1; i <= top; i++) if (stack[i] == kind) return 1; return 0 }
FNR == 1 { top = 0 }
/^[^ \t#\/}].*\{[ \t]*(\/\/.*)?$/ {
  kind = ($0 ~ /^(inline )?namespace([ \t]|\{)/) ? "ns" : "other"
  if (kind == "other" && !inside("ns") && !inside("other") &&
      $0 ~ /^(class|struct) [A-Za-z_][A-Za-z0-9_]*( final)?[ \t]*(:|\{)/) {
    name = $2; sub(/[:{].*/, "", name)
    folder = FILENAME; sub(/\/.*/, "", folder); print folder "/: " name
  }
  stack[++top] = kind; opened[top] = FNR
  next
}
/^}[ \t]*\/\/ namespace/ { if (top > 0) top--; next }
/^}/ {
  if (top > 0 && (stack[top] == "other" || FNR - opened[top] <= 2)) top--
}
