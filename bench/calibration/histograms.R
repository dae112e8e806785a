# Rank histograms of a calibration run: one PNG per design, a panel per family
# of parameters, bars for the data sets whose chains agreed, the outline for
# all of them, and the band in which 99% of the bins of uniform ranks fall.
# Usage: Rscript histograms.R OUTPUT_DIR BINS LABEL
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
bins <- as.integer(args[2])
label <- args[3]
ranks <- read.delim(file.path(dir, "ranks.tsv"), stringsAsFactors = FALSE)
families <- c("off-diagonal migration rates", "non-migration rates", "F")
for (p in sort(unique(ranks$populations))) {
  d <- ranks[ranks$populations == p, ]
  png(file.path(dir, sprintf("ranks-%d-populations.png", p)), width = 1500, height = 500, res = 110)
  par(mfrow = c(1, 3), mar = c(4.5, 4.5, 3.5, 1))
  for (family in families) {
    f <- d[d$family == family, ]
    draws <- f$draws[1]
    breaks <- seq(0, draws + 1, length.out = bins + 1)
    kept <- f$rank[f$trapped == 0]
    h_all <- hist(f$rank, breaks = breaks, right = FALSE, plot = FALSE)
    h_kept <- hist(kept, breaks = breaks, right = FALSE, plot = FALSE)
    n <- length(kept)
    band <- qbinom(c(0.005, 0.995), n, 1 / bins)
    top <- max(c(h_all$counts, band[2])) * 1.35
    plot(NULL, xlim = c(0, draws + 1), ylim = c(0, top), xlab = "rank of the true value", ylab = "ranks",
         main = sprintf("%s\n%d populations, %d data sets (%d trapped)", family, p,
                        length(unique(f$data_set)), length(unique(f$data_set[f$trapped == 1]))),
         cex.main = 0.95)
    rect(0, band[1], draws + 1, band[2], col = rgb(0.2, 0.4, 0.8, 0.18), border = NA)
    plot(h_kept, col = rgb(0.5, 0.5, 0.5, 0.6), border = "grey30", add = TRUE)
    abline(h = n / bins, col = "steelblue", lwd = 2)
    lines(h_all$breaks, c(h_all$counts, h_all$counts[bins]), type = "s", col = "firebrick", lwd = 1.5)
    legend("top", c("without trapped", "all data sets", "expected, 99% band"), horiz = TRUE,
           fill = c(rgb(0.5, 0.5, 0.5, 0.6), NA, rgb(0.2, 0.4, 0.8, 0.3)), border = c("grey30", NA, NA),
           col = c(NA, "firebrick", "steelblue"), lty = c(NA, 1, 1), lwd = c(NA, 1.5, 2), bty = "n", cex = 0.8)
  }
  mtext(label, side = 1, line = -1.2, outer = TRUE, adj = 0.99, cex = 0.8)
  invisible(dev.off())
}
