# Writes NAME.expected.tsv, the summary R's posterior package gives for the
# traces NAME-1.log ... NAME-K.log in this folder (any trace the program writes
# or reads: '#' lines, a header, the state column first).
#   Rscript expected-from-traces.R NAME K      (Debian: r-cran-posterior)
suppressMessages(library(posterior))
args <- commandArgs(TRUE)
name <- args[1]
chains <- as.integer(args[2])

num <- function(x) {
  if (is.na(x) && !is.nan(x)) return("NA")
  if (is.nan(x)) return("NaN")
  if (is.infinite(x)) return(if (x > 0) "Infinity" else "-Infinity")
  s <- sprintf("%.17g", x)
  s <- sub("e([+-])0*([0-9])", "e\\1\\2", s)
  if (!grepl("[.e]", s)) s <- paste0(s, ".0")
  s
}

read_trace <- function(k) {
  d <- read.delim(sprintf("%s-%d.log", name, k), comment.char = "#", check.names = FALSE)
  as.matrix(d[, -1, drop = FALSE])
}
draws <- lapply(seq_len(chains), read_trace)
arr <- array(unlist(lapply(draws, as.vector)), dim = c(nrow(draws[[1]]), ncol(draws[[1]]), chains))
arr <- aperm(arr, c(1, 3, 2))
dimnames(arr) <- list(NULL, NULL, colnames(draws[[1]]))
x <- as_draws_array(arr)
out <- "parameter\tmean\tsd\tq2.5\tq97.5\trhat\tess_bulk\tess_tail"
for (v in variables(x)) {
  d <- extract_variable_matrix(x, v)
  q <- quantile2(d, probs = c(0.025, 0.975))
  stats <- suppressWarnings(c(mean(d), sd(d), q[[1]], q[[2]], rhat(d), ess_bulk(d), ess_tail(d)))
  out <- c(out, paste(c(v, vapply(stats, num, "")), collapse = "\t"))
}
writeLines(out, sprintf("%s.expected.tsv", name))
