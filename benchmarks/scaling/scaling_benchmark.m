% SCALING_BENCHMARK  One row of the scaling benchmark: one solver on the chain of N bodies.
%
%   scaling_benchmark(N, what, cacheDir)
%   scaling_benchmark(N, what, cacheDir, stages)
%
% what: 'newton' (solve_elastic_newton, `stages` continuation stages, 16
% unless given; its iteration log is printed above the row), 'gauss-newton'
% (solve_elastic_equilibrium, the same stages), 'sqp' (solve_elastic_sqp),
% 'pose' (solve_pose_recovery on the
% rest chain disturbed by chain_disturbance(N, 0.05, 0.3)), or a KKT solve
% of the first Newton step ('kkt-banded', 'kkt-umfpack-interleaved',
% 'kkt-umfpack-natural', 'kkt-chol-reduced').  Prints one line beginning
% with 'ROW' for scripts/scaling_benchmark.sh to collect.  The problem
% family is described in scaling_problem.m.  Needs the module folder and
% toolbox/ on the path.
function scaling_benchmark(N, what, cacheDir, stages)
  if (nargin < 3)
    cacheDir = '';
  end
  if (nargin < 4)
    stages = 16;
  end
  [rest, target, y0] = scaling_problem(N, cacheDir);
  switch (what)
    case 'newton'
      [~, info] = solve_elastic_newton(rest, target, struct('multipliers', y0, 'stages', stages, 'verbose', 2));
      s = info.seconds;
      steps = sum(info.steps);
      perStage = strjoin(arrayfun(@(k) sprintf('%d', k), info.steps, 'UniformOutput', false), '+');
      fprintf('ROW newton %d | %s | %d | %.2f | %.4f | %.4f | %.4f | %.4f | %.4f | %.1e | %s\n', N, perStage, ...
              steps, s.total, s.total / steps, s.evaluation / steps, s.factorisation / steps, s.step / steps, ...
              s.linear / steps, info.kkt(end), info.status);
    case 'gauss-newton'
      t = tic();
      [~, h] = solve_elastic_equilibrium(rest, target, struct('stages', stages, 'verbose', false, 'maxSteps', 500));
      seconds = toc(t);
      steps = numel(h.energy) - 1;
      fprintf('ROW gauss-newton %d | - | %d | %.2f | %.4f | projected gradient %.1e -> %.1e\n', N, steps, seconds, ...
              seconds / max(steps, 1), h.projectedGradient(1), h.projectedGradient(end));
    case 'sqp'
      t = tic();
      [~, info] = solve_elastic_sqp(rest, target);
      seconds = toc(t);
      fprintf('ROW sqp %d | - | %d | %.2f | %.4f | exit code %d, %s\n', N, info.iterations, seconds, ...
              seconds / max(info.iterations, 1), info.exitCode, info.status);
    case 'pose'
      disturbed = apply_chain_step(rest, chain_disturbance(N, 0.05, 0.3));
      t = tic();
      [~, report] = solve_pose_recovery(disturbed, struct('verbose', false));
      r = report.history;
      seconds = toc(t);
      steps = numel(r) - 1;
      fprintf('ROW pose %d | - | %d | %.2f | %.4f | |c| %.1e -> %.1e\n', N, steps, seconds, seconds / max(steps, 1), ...
              r(1), r(end));
    otherwise
      kkt_row(rest, target, y0, what);
  end
end

% The first Newton step's KKT system, solved one way, timed alone.
function kkt_row(rest, target, y0, what)
  N = rest.bodyCount;
  cols = chain_columns(N);
  chain = rest;
  chain.anchorTarget = rest.anchorTarget + (target - rest.anchorTarget) / 4;
  [c, G, g] = chain_constraints(chain);
  lambda = zeros(6 * N + 3, 1);
  lambda(cols.bend) = c(cols.bend);
  lambda(cols.hard) = y0;
  H = chain_lagrangian_hessian(chain, lambda, 1);
  Gb = G(:, cols.bend);
  Gh = G(:, cols.hard);
  m = numel(cols.hard);
  W = H + Gb * Gb.' + realmin * speye(6 * N);
  grad = Gb * c(cols.bend) + g;
  delta = 1e-12;
  K = [W, Gh; Gh.', -delta * speye(m)];
  rhs = [-grad; -(c(cols.hard) + delta * y0)];
  order = interleaved_order(N);
  previous = spparms('bandden');
  switch (what)
    case 'kkt-banded'
      Kp = K(order, order);
      [i, j] = find(Kp);
      band = max(abs(i - j));
      spparms('bandden', 0.9 * nnz(Kp) / (size(Kp, 1) * (2 * band + 1)));
      t = tic(); x = Kp \ rhs(order); seconds = toc(t);
      x(order) = x;
      note = sprintf('bandwidth %d', band);
    case 'kkt-umfpack-interleaved'
      Kp = K(order, order);
      spparms('bandden', 1);
      t = tic(); x = Kp \ rhs(order); seconds = toc(t);
      x(order) = x;
      note = 'general sparse LU';
    case 'kkt-umfpack-natural'
      spparms('bandden', 1);
      t = tic(); x = K \ rhs; seconds = toc(t);
      note = 'general sparse LU';
    case 'kkt-chol-reduced'
      % W + rho Gh Gh' is the same step with delta = 1/rho; rho = 1e4 keeps
      % it well enough conditioned for Cholesky, so it is a different,
      % proximal-multiplier iteration, timed here for its factorisation.
      rho = 1e4;
      S = W + rho * (Gh * Gh.');
      t = tic();
      [R, p, Q] = chol(S, 'vector');
      if (p == 0)
        dq = zeros(6 * N, 1);
        b = -(grad + Gh * y0 + rho * (Gh * c(cols.hard)));
        dq(Q) = R \ (R.' \ b(Q));
      else
        dq = nan(6 * N, 1);
      end
      seconds = toc(t);
      x = [dq; y0 + rho * (Gh.' * dq + c(cols.hard))];
      note = sprintf('chol p = %d (0: positive definite)', p);
    otherwise
      error('scaling_benchmark: unknown row kind ''%s''', what);
  end
  spparms('bandden', previous);
  residual = norm(K * x - rhs, inf);
  fprintf('ROW %s %d | %.3f s | residual %.1e | %s\n', what, N, seconds, residual, note);
end

% Body by body: 6 coordinates, then the multipliers of the constraints the
% body owns (anchor for body 0, its link's joint gaps, the clamp for the
% last), as in solve_elastic_newton.  order(k) is the index in the natural
% order [coordinates; multipliers in cols.hard order] of unknown k.
function order = interleaved_order(N)
  b = 0:N-1;
  blockSize = 6 + 3 * (b < N-1) + 3 * (b == 0) + 6 * (b == N-1);
  start = [0, cumsum(blockSize(1:end-1))];
  q = reshape(start + (1:6).', [], 1);
  joint = reshape(start(1:N-1) + 6 + 3 * (b(1:N-1) == 0) + (1:3).', [], 1);
  clamp = start(N) + 6 + 3 * (N == 1) + (1:6).';
  anchor = start(1) + 6 + (1:3).';
  position = [q; joint; clamp; anchor];
  order = zeros(numel(position), 1);
  order(position) = 1:numel(position);
end
