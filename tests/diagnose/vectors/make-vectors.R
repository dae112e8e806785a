# Writes the trace sets in this folder and the summary the R package
# posterior gives for each, the reference the diagnostics are tested against.
# Run from this folder:  Rscript make-vectors.R   (Debian: r-cran-posterior)
# The traces and expected values are committed; the tests do not need R.
suppressMessages(library(posterior))
set.seed(20210667)

num <- function(x) {
  if (is.na(x) && !is.nan(x)) return("NA")
  if (is.nan(x)) return("NaN")
  if (is.infinite(x)) return(if (x > 0) "Infinity" else "-Infinity")
  s <- sprintf("%.17g", x)
  s <- sub("e([+-])0*([0-9])", "e\\1\\2", s)
  if (!grepl("[.e]", s)) s <- paste0(s, ".0")
  s
}

ar1 <- function(n, phi, mu = 0, sigma = 1) {
  x <- numeric(n)
  x[1] <- rnorm(1, mu, sigma)
  for (i in 2:n) x[i] <- mu + phi * (x[i - 1] - mu) + rnorm(1, 0, sigma * sqrt(1 - phi^2))
  x
}

# draws: list of chains, each a matrix (iterations x columns) with column names.
write_set <- function(name, draws, step = 1000) {
  for (k in seq_along(draws)) {
    d <- draws[[k]]
    lines <- c(paste0("# ", name, " chain ", k, ", made by make-vectors.R"),
               paste(c("state", colnames(d)), collapse = "\t"))
    for (i in seq_len(nrow(d)))
      lines <- c(lines, paste(c(sprintf("%.0f", i * step), vapply(d[i, ], num, "")), collapse = "\t"))
    writeLines(lines, sprintf("%s-%d.log", name, k))
  }
  arr <- array(unlist(lapply(draws, as.vector)),
               dim = c(nrow(draws[[1]]), ncol(draws[[1]]), length(draws)))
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
}

# Four well-mixed chains of different autocorrelation, and a bounded rate.
write_set("ar1", lapply(1:4, function(k) {
  n <- 400
  cbind(a = ar1(n, 0.3), b = ar1(n, 0.9, mu = 5, sigma = 2), c = rnorm(n),
        "m[P1][P1]" = 2/3 + (1/3) * rbeta(n, 8, 2), "logL" = ar1(n, 0.6, mu = -1500, sigma = 10))
}))

# One chain of four stuck elsewhere in one column, and one with a larger spread.
write_set("shifted", lapply(1:4, function(k) {
  n <- 300
  cbind(mu = ar1(n, 0.5) + (k == 3) * 1.5, sigma = ar1(n, 0.5, sigma = if (k == 2) 3 else 1))
}))

# Two chains of an odd length: the split drops the middle draw.
write_set("short", lapply(1:2, function(k) {
  n <- 7
  cbind(x = rnorm(n), y = ar1(n, 0.8))
}))

# A single chain: split R-hat compares its halves.
write_set("single", lapply(1, function(k) {
  cbind(x = ar1(150, 0.7), drift = seq(0, 1, length.out = 150) + rnorm(150, 0, 0.2))
}))

# Ties, a constant column, a two-valued column and a not-a-number.
write_set("ties", lapply(1:3, function(k) {
  n <- 200
  withnan <- rnorm(n)
  if (k == 2) withnan[17] <- NaN
  cbind(counts = rpois(n, 2), rounded = round(ar1(n, 0.5), 1), constant = rep(0.25, n),
        coin = as.numeric(runif(n) < 0.3), withnan = withnan)
}))
