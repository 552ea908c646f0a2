# The table and the goals from run-bench's samples, one line per run:
#   DOCUMENT PROGRAM SECONDS PEAK_RSS_KIB
# Variables: sizes (the documents in table order), docs (where DOCUMENT.txt lies).

function median(list, count,    i, j, swap, value) {
  split(list, value, " ")
  for (i = 1; i <= count; i++)
    value[i] += 0
  for (i = 2; i <= count; i++)
    for (j = i; j > 1 && value[j - 1] > value[j]; j--) {
      swap = value[j]
      value[j] = value[j - 1]
      value[j - 1] = swap
    }
  if (count % 2)
    return value[(count + 1) / 2]
  return (value[count / 2] + value[count / 2 + 1]) / 2
}

function label(s) {
  if (s == "1M") return "1 MB"
  if (s == "10M") return "10 MB"
  if (s == "100M") return "100 MB"
  if (s == "1G") return "1 GB"
  return "100 MB, 200-char lines"
}

function verdict(good) {
  return good ? "met" : "MISSED"
}

{
  key = $1 SUBSEP $2
  times[key] = times[key] " " $3
  count[key]++
  if ($4 + 0 > rss[key] + 0)
    rss[key] = $4
}

END {
  n = split(sizes, size, " ")
  with_baseline = ("10M" SUBSEP "baseline") in count || ("100M" SUBSEP "baseline") in count ||
                  ("1G" SUBSEP "baseline") in count || ("1M" SUBSEP "baseline") in count ||
                  ("W100M" SUBSEP "baseline") in count
  if (with_baseline)
    programs = split("varlosk baseline varlosk-pipe baseline-pipe mawk mawk-pipe perl dd",
                     program, " ")
  else
    programs = split("varlosk varlosk-pipe mawk mawk-pipe perl dd", program, " ")
  name["varlosk"] = "varlosk"
  name["varlosk-pipe"] = "varlosk, piped"
  name["baseline"] = "baseline"
  name["baseline-pipe"] = "baseline, piped"
  name["mawk"] = "mawk script"
  name["mawk-pipe"] = "mawk, piped"
  name["perl"] = "perl script"
  name["dd"] = "dd 64 KiB"

  printf "%-24s %-15s %10s %8s %9s %6s %13s\n", "document", "program", "median s", "MB/s",
         "/varlosk", "/dd", "peak RSS KiB"
  for (i = 1; i <= n; i++) {
    s = size[i]
    command = "wc -c < " docs "/" s ".txt"
    command | getline bytes
    close(command)
    for (p = 1; p <= programs; p++) {
      key = s SUBSEP program[p]
      t[key] = median(times[key], count[key])
      r[key] = rss[key]
    }
    for (p = 1; p <= programs; p++) {
      key = s SUBSEP program[p]
      printf "%-24s %-15s %10.4f %8.0f %9.2f %6.2f %13d\n", p == 1 ? label(s) : "",
             name[program[p]], t[key], bytes / 1e6 / t[key], t[key] / t[s, "varlosk"],
             t[key] / t[s, "dd"], r[key]
    }
  }

  print ""
  print "goals"
  for (i = 1; i <= n; i++) {
    s = size[i]
    if (s == "1M")
      continue
    v = t[s, "varlosk"]
    mawk = t[s, "mawk"] / v
    perl = t[s, "perl"] / v
    floor = v / t[s, "dd"]
    printf "  %-24s mawk/varlosk %5.2f (>= 3: %s), perl/varlosk %5.2f (>= 3 and > mawk's: %s),",
           label(s), mawk, verdict(mawk >= 3), perl, verdict(perl > mawk && perl >= 3)
    printf " varlosk/dd %4.2f (<= 2: %s)\n", floor, verdict(floor <= 2)
  }
  if ((("1G", "varlosk") in t) && (("10M", "varlosk") in t)) {
    growth = t["1G", "varlosk"] / t["10M", "varlosk"]
    printf "  linear: 1 GB time / 10 MB time %.1f (<= 110: %s)\n", growth, verdict(growth <= 110)
  }
  largest = 0
  for (i = 1; i <= n; i++) {
    if (r[size[i], "varlosk"] + 0 > largest)
      largest = r[size[i], "varlosk"] + 0
    if (r[size[i], "varlosk-pipe"] + 0 > largest)
      largest = r[size[i], "varlosk-pipe"] + 0
  }
  printf "  memory: largest peak RSS of varlosk %d KiB (< 8192: %s)", largest,
         verdict(largest < 8192)
  if ((("1G", "varlosk") in r) && (("1M", "varlosk") in r)) {
    change = (r["1G", "varlosk"] - r["1M", "varlosk"]) / r["1M", "varlosk"] * 100
    printf "; 1 GB against 1 MB %+.1f%% (within 10%%: %s)", change,
           verdict(change <= 10 && change >= -10)
  }
  printf "\n"
  for (i = 1; i <= n; i++) {
    s = size[i]
    if (s == "1M")
      continue
    piped = t[s, "varlosk-pipe"] / t[s, "varlosk"]
    mawk = t[s, "mawk-pipe"] / t[s, "varlosk-pipe"]
    printf "  pipe: %-24s piped/disk %.2f (<= 1.5: %s), mawk/varlosk piped %5.2f (>= 2: %s)\n",
           label(s), piped, verdict(piped <= 1.5), mawk, verdict(mawk >= 2)
  }
  if (with_baseline)
    for (i = 1; i <= n; i++) {
      s = size[i]
      if (s == "1M")
        continue
      disk = t[s, "varlosk"] / t[s, "baseline"]
      piped = t[s, "varlosk-pipe"] / t[s, "baseline-pipe"]
      printf "  baseline: %-24s varlosk/baseline %.3f (<= 1.05: %s), piped %.3f (<= 1.05: %s)\n",
             label(s), disk, verdict(disk <= 1.05), piped, verdict(piped <= 1.05)
    }
}
