% NEWTON_KKT_LAYOUT  Where every entry of the Newton-KKT matrix comes from, computed once per pattern.
%
%   layout = newton_kkt_layout(N, G, H, ordering)
%
% The KKT matrix of solve_elastic_newton is
%
%   [W + tau D, Gh; Gh', -delta I],   W = H + kappa Gb Gb',
%
% with Gb, Gh the bend and hard columns of the module's gradient G and D
% diagonal (1 on the rotation rows, 0 on the translation rows, unless the
% caller regularises every row).  The patterns of G and H are fixed by N,
% so the position in the (permuted) matrix of every contribution (each
% stored entry of H, each product of two entries of one bend column, each
% stored entry of Gh twice, the diagonal) is computed here once, in the
% order in which kkt_assemble forms the values; an iteration then only
% forms the contribution values, sums them into the matrix's stored entries
% with one sparse product (layout.sum) and builds the matrix from the fixed
% row and column indices (layout.rows, layout.cols).
%
% ordering 'interleaved': body by body, body b's 6 coordinates followed by
% the multipliers of the constraints it owns (the anchor's 3 for body 0, link
% b's 3 joint gaps, the clamp's 6 for body N-1), so the matrix is banded
% with a bandwidth of about three bodies (the contact pairs b, b+3).
% ordering 'natural': all coordinates, then all multipliers.
%
% Fields: ordering, nQ, nY, nK, q and y (positions of coordinates and
% multipliers in the ordering), hard and bend (column lists), bendEntries
% (6 x bend count positions in G's stored values), hardEntries, hRows,
% hCols (the pattern of H the layout was made for), rows, cols, sum,
% lowerBand, upperBand, density (stored entries over band entries).
function layout = newton_kkt_layout(N, G, H, ordering)
  cols = chain_columns(N);
  hard = cols.hard(:);
  bend = cols.bend(:);
  nQ = 6 * N;
  nY = numel(hard);
  nK = nQ + nY;
  switch (ordering)
    case 'interleaved'
      b = 0:N-1;
      blockSize = 6 + 3 * (b < N-1) + 3 * (b == 0) + 6 * (b == N-1);
      start = [0, cumsum(blockSize(1:end-1))];
      q = reshape(start + (1:6).', [], 1);
      joint = reshape(start(1:N-1) + 6 + 3 * (b(1:N-1) == 0) + (1:3).', [], 1);
      clamp = start(N) + 6 + 3 * (N == 1) + (1:6).';
      anchor = start(1) + 6 + (1:3).';
      y = [joint; clamp; anchor];
    case 'natural'
      q = (1:nQ).';
      y = nQ + (1:nY).';
    otherwise
      error('newton_kkt_layout: ordering must be ''interleaved'' or ''natural'', got ''%s''', ordering);
  end

  [gRows, gCols] = find(G);
  isBend = false(size(G, 2), 1);
  isBend(bend) = true;
  hardIndex = zeros(size(G, 2), 1);
  hardIndex(hard) = 1:nY;
  bendEntries = find(isBend(gCols));
  perColumn = accumarray(gCols(bendEntries), 1, [size(G, 2), 1]);
  if (any(perColumn(bend) ~= 6))
    error('newton_kkt_layout: every bend column of G must store 6 entries');
  end
  nb = numel(bend);
  bendEntries = reshape(bendEntries, 6, nb);
  hardEntries = find(hardIndex(gCols) > 0);

  [hRows, hCols] = find(H);
  bendRows = gRows(bendEntries);
  productRows = repmat(reshape(bendRows, 6, 1, nb), [1, 6, 1]);
  productCols = repmat(reshape(bendRows, 1, 6, nb), [6, 1, 1]);
  hRowsG = gRows(hardEntries);
  hColsY = hardIndex(gCols(hardEntries));
  r = [q(hRows); q(productRows(:)); q(hRowsG); y(hColsY); q; y];
  c = [q(hCols); q(productCols(:)); y(hColsY); q(hRowsG); q; y];
  [unique_, ~, where] = unique(r + (c - 1) * nK);
  layout.ordering = ordering;
  layout.nQ = nQ;
  layout.nY = nY;
  layout.nK = nK;
  layout.q = q;
  layout.y = y;
  layout.hard = hard;
  layout.bend = bend;
  layout.bendEntries = bendEntries;
  layout.hardEntries = hardEntries;
  layout.hRows = hRows;
  layout.hCols = hCols;
  layout.rows = mod(unique_ - 1, nK) + 1;
  layout.cols = floor((unique_ - 1) / nK) + 1;
  layout.sum = sparse(where, (1:numel(r)).', 1, numel(unique_), numel(r));
  layout.lowerBand = max(layout.rows - layout.cols);
  layout.upperBand = max(layout.cols - layout.rows);
  layout.density = numel(unique_) / (nK * (layout.lowerBand + layout.upperBand + 1));
end
