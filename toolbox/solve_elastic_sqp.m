% SOLVE_ELASTIC_SQP  The elastic chain of solve_elastic_newton, solved by Octave's sqp from the start pose.
%
%   [chain, info] = solve_elastic_sqp(chain, target)
%   [chain, info] = solve_elastic_sqp(chain, target, opts)
%
% Octave only: MATLAB has no sqp (use fmincon the same way).  A cross-check
% for small chains: sqp works in fixed coordinates with a dense BFGS
% matrix, so its cost grows as N^3; solve_elastic_newton is the solver to
% use at every size.
%
% Inputs
%   chain   a chain struct (see chain_build), the chain at rest; sqp starts
%           from it (x = 0).
%   target  3 x 1: where the anchored point must go (length unit).
%   opts    struct, every field optional: kappa (1, the stiffness of the
%           bend springs, energy unit per radian^2, > 0), maxSteps (500,
%           sqp's iteration limit), tolerance (1e-10, sqp's own), kktTolerance (1e-6, the
%           relative KKT residual at which the answer counts as an
%           equilibrium, measured as solve_elastic_newton measures it; sqp's
%           BFGS steps stop at about 1e-8 of it).
% Outputs
%   chain   apply_chain_step(base, x) at sqp's last x, base being the input
%           chain with anchorTarget = target.
%   info    status, message, converged (see solve_elastic_newton: converged
%           only when the answer, checked apart from sqp with least-squares
%           multipliers, meets kktTolerance), exitCode (sqp's: 101 normal
%           termination, 102 the BFGS update failed, 103 the iteration
%           limit, 104 the step became smaller than the tolerance, which
%           near an equilibrium is the energy's rounding floor), exitMeaning
%           (one sentence on it), iterations (sqp's count), energy,
%           hardNorm, kkt (relative, at the end), seconds.
%
% sqp owns a fixed coordinate vector x, and the chain it stands for is
% apply_chain_step(base, x).  The objective returns the energy and, as its
% gradient, kappa * G_bend * c_bend + g pulled back to x by chain_pullback;
% the equality constraints return the hard residuals and, as their
% Jacobian, the transpose of their pulled-back columns of G.
function [chain, info] = solve_elastic_sqp(varargin)
  caller = 'solve_elastic_sqp';
  [chain, target, opts] = check_solver_arguments(caller, 'solve_elastic_sqp(chain, target, opts)', varargin{:});
  o = read_options(caller, opts, {
    'kappa',         1,     'positive'
    'maxSteps',      500,   'count'
    'tolerance',     1e-10, 'positive'
    'kktTolerance',  1e-6,  'positive'});
  kappa = o.kappa;
  total = tic();
  base = chain;
  base.anchorTarget = target(:);
  cols = chain_columns(chain.bodyCount);
  energy = @(x) elastic_energy(base, cols, kappa, x);
  energyGradient = @(x) elastic_gradient(base, cols, kappa, x);
  hard = @(x) hard_residuals(base, cols, x);
  hardJacobian = @(x) hard_jacobian(base, cols, x);
  x0 = zeros(6 * chain.bodyCount, 1);
  [x, ~, exitCode, iterations] = sqp(x0, {energy, energyGradient}, {hard, hardJacobian}, [], [], [], ...
                                     o.maxSteps, o.tolerance);
  chain = apply_chain_step(base, x);
  state = elastic_evaluate(chain, cols, kappa);
  r = elastic_kkt(state, least_squares_multipliers(state), elastic_units(chain, cols, kappa));
  info = struct('status', '', 'message', '', 'converged', false, 'exitCode', exitCode, ...
                'exitMeaning', exit_meaning(exitCode), 'iterations', iterations, 'energy', state.E, ...
                'hardNorm', r.hard, 'kkt', r.kkt, 'seconds', toc(total));
  detail = sprintf('%s; relative KKT residual %.1e', info.exitMeaning, r.kkt);
  if (~all(isfinite([state.E; r.kkt])))
    info = solver_status(info, caller, 'nonFinite', detail);
  elseif (r.kkt <= max(o.kktTolerance, min(r.floor, 1e-6)))
    info = solver_status(info, caller, 'converged', detail);
  elseif (exitCode == 103)
    info = solver_status(info, caller, 'stepLimit', detail);
  else
    info = solver_status(info, caller, 'stalled', detail);
  end
end

function text = exit_meaning(info)
  switch (info)
    % In the words of help sqp, with what each means here.
    case 101
      text = 'sqp exit 101: the algorithm terminated normally, all constraints meet the tolerance';
    case 102
      text = 'sqp exit 102: the BFGS update failed; use solve_elastic_newton';
    case 103
      text = ['sqp exit 103: the maximum number of iterations (opts.maxSteps) was reached; restart from ', ...
              'the chain returned'];
    case 104
      text = ['sqp exit 104: the stepsize has become too small, below tolerance * |x| (near an ', ...
              'equilibrium, the rounding floor of the energy)'];
    otherwise
      text = sprintf('sqp exit %d: see help sqp', info);
  end
end

function E = elastic_energy(base, cols, kappa, x)
  state = elastic_evaluate(apply_chain_step(base, x), cols, kappa);
  E = state.E;
end

function grad = elastic_gradient(base, cols, kappa, x)
  state = elastic_evaluate(apply_chain_step(base, x), cols, kappa);
  grad = full(chain_pullback(x, state.grad));
end

function r = hard_residuals(base, cols, x)
  c = chain_constraints(apply_chain_step(base, x));
  r = c(cols.hard);
end

function J = hard_jacobian(base, cols, x)
  [~, G] = chain_constraints(apply_chain_step(base, x));
  J = full(chain_pullback(x, G(:, cols.hard))).';
end
