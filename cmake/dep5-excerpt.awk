# Prints one library's notice from its Debian copyright file (machine-readable
# format) as a Files paragraph of another such file:
#   awk -v want='*' -v as='boost/*' -f dep5-excerpt.awk /usr/share/doc/PKG/copyright
# takes the paragraph whose Files field is exactly `want`, names it `as`, and
# keeps its Copyright and License fields; a License field without text gets
# the text of the file's stand-alone License paragraph of that name.
BEGIN { RS = ""; FS = "\n" }

# The value of field `name` in paragraph `p` (continuation lines included).
function field(p, name,    lines, n, i, out, on) {
  n = split(p, lines, "\n")
  out = ""
  on = 0
  for (i = 1; i <= n; i++) {
    if (lines[i] ~ "^" name ":") { out = lines[i]; on = 1; continue }
    if (on && lines[i] ~ /^[ \t]/) { out = out "\n" lines[i]; continue }
    on = 0
  }
  return out
}

{
  paragraphs[NR] = $0
  files = field($0, "Files")
  sub(/^Files:[ \t]*/, "", files)
  gsub(/^[ \t\n]+|[ \t\n]+$/, "", files)
  if (found == "" && files == want) found = $0
  if (field($0, "Files") == "" && $0 ~ /^License:/) {
    name = $1
    sub(/^License:[ \t]*/, "", name)
    licences[name] = $0
  }
}

END {
  if (found == "") { print "dep5-excerpt: no Files: " want " paragraph in " FILENAME > "/dev/stderr"; exit 1 }
  print "Files: " as
  print field(found, "Copyright")
  licence = field(found, "License")
  print licence
  if (licence !~ /\n/) {
    name = licence
    sub(/^License:[ \t]*/, "", name)
    if (!(name in licences)) { print "dep5-excerpt: no text of licence " name " in " FILENAME > "/dev/stderr"; exit 1 }
    text = licences[name]
    sub(/^[^\n]*\n/, "", text)
    print text
  }
}
