function [system, layout] = kkt_assemble(layout, state, H, kappa, ordering)
  % [SYSTEM, LAYOUT] = KKT_ASSEMBLE(LAYOUT, STATE, H, KAPPA, ORDERING): the
  % parts of the Newton-KKT matrix
  %   K(tau, delta) = [W + tau D, G_h; G_h', -delta I],  W = H + kappa G_bend G_bend',
  % that do not depend on tau and delta, in the value order of LAYOUT
  % (newton_kkt_layout, made anew when H's pattern is not the one LAYOUT
  % was made for, or LAYOUT is empty).  SYSTEM.fixed: the contribution
  % values (H's stored entries, the bend columns' products, G_h twice);
  % SYSTEM.products: the bend products alone in the same order (for a
  % regularisation in the bending metric); SYSTEM.joints: the joints'
  % metric J = sum over links of |w_{i+1} - w_i|^2 in K's order;
  % SYSTEM.layout; the matrix itself is kkt_matrix(SYSTEM, tau, delta,
  % regularised, bendTau, jointTau).
  N = size(state.G, 1) / 6;
  placement = 'interleaved';
  if (strcmp(ordering, 'natural'))
    placement = 'natural';
  end
  [hRows, hCols, vH] = find(H);
  if (isempty(layout) || numel(hRows) ~= numel(layout.hRows) || ~isequal(hRows, layout.hRows) ...
      || ~isequal(hCols, layout.hCols) || ~strcmp(layout.ordering, placement))
    layout = newton_kkt_layout(N, state.G, H, placement);
  end
  [~, ~, vG] = find(state.G);
  vB = vG(layout.bendEntries);
  products = reshape(vB, 6, 1, []) .* reshape(vB, 1, 6, []);
  vGh = vG(layout.hardEntries);
  system.fixed = [vH; kappa * products(:); vGh; vGh];
  system.products = [zeros(numel(vH), 1); products(:); zeros(2 * numel(vGh), 1)];
  system.layout = layout;
  % J from w_{i+1} - w_i of every link i, placed at the coordinates' rows.
  L = N - 1;
  rotation = @(b) reshape(6 * b + (4:6).', 1, []);   % rows of bodies b (0-based), 1-based
  difference = sparse(repmat(1:3 * L, 1, 2), [rotation(1:L), rotation(0:L-1)], ...
                      [ones(1, 3 * L), -ones(1, 3 * L)], 3 * L, 6 * N);
  place = sparse(layout.q, 1:6 * N, 1, layout.nK, 6 * N);
  links = difference * place.';
  system.joints = links.' * links;
end
