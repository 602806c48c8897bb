% SOLVE_ELASTIC_SQP  The elastic chain of solve_elastic_equilibrium, solved by Octave's sqp.
%
%   [chain, info, iterations] = solve_elastic_sqp(chain, target)
%   [chain, info, iterations, meaning] = solve_elastic_sqp(chain, target, kappa)
%
% Octave only: MATLAB has no sqp (use fmincon the same way, see the README).
%
% Inputs
%   chain   a chain struct (see chain_build), the chain at rest; sqp starts
%           from it (x = 0).
%   target  3 x 1: where the anchored point must go (length unit).
%   kappa   (1) the stiffness of the bend springs, energy unit per radian^2.
% Outputs
%   chain       apply_chain_step(base, x) at sqp's last x, base being the
%               input chain with anchorTarget = target.
%   info        sqp's exit code, explained in meaning:
%                 101  normal termination: the KKT conditions hold to the
%                      tolerance (1e-10).  Done.
%                 102  the BFGS update failed.  Start again from the chain
%                      returned, or use solve_elastic_equilibrium.
%                 103  the iteration limit (500) was reached.  Start again
%                      from the chain returned.
%                 104  the step became smaller than the tolerance before
%                      the KKT test passed.  Near an equilibrium this is
%                      the rounding floor of the energy and the chain is
%                      usable: check it (solve_elastic_equilibrium with
%                      stages = 0 and maxSteps = 0 measures the hard
%                      residual and the projected gradient); if the
%                      projected gradient is not small, start again from
%                      the chain returned or use solve_elastic_equilibrium.
%   iterations  sqp's iteration count.
%   meaning     one sentence: what info means here.
%
% sqp owns a fixed coordinate vector x, and the chain it stands for is
% apply_chain_step(base, x).  The objective returns the energy and,
% as its gradient, kappa * G_bend * c_bend + g pulled back to x by
% chain_pullback; the equality constraints return the hard residuals
% and, as their Jacobian, the transpose of their pulled-back columns of G.
function [chain, info, iterations, meaning] = solve_elastic_sqp(chain, target, kappa)
  usage = 'solve_elastic_sqp(chain, target, kappa)';
  chain_check(chain, 'solve_elastic_sqp', 'first', usage);
  if (nargin < 2 || ~isnumeric(target) || ~isreal(target) || numel(target) ~= 3)
    error('chain:badArgument', 'solve_elastic_sqp: the second argument (target) must be a real 3-vector; call %s', usage);
  end
  if (nargin < 3)
    kappa = 1;
  elseif (~isnumeric(kappa) || numel(kappa) ~= 1 || ~isreal(kappa))
    error('chain:badArgument', 'solve_elastic_sqp: the third argument (kappa) must be a real scalar; call %s', usage);
  end
  base = chain;
  base.anchorTarget = target(:);
  cols = chain_columns(chain.bodyCount);
  energy = @(x) elastic_energy(base, cols, kappa, x);
  energyGradient = @(x) elastic_gradient(base, cols, kappa, x);
  hard = @(x) hard_residuals(base, cols, x);
  hardJacobian = @(x) hard_jacobian(base, cols, x);
  x0 = zeros(6 * chain.bodyCount, 1);
  [x, ~, info, iterations] = sqp(x0, {energy, energyGradient}, {hard, hardJacobian}, [], [], [], 500, 1e-10);
  chain = apply_chain_step(base, x);
  meaning = exit_meaning(info);
end

function text = exit_meaning(info)
  switch (info)
    case 101
      text = 'sqp exit 101: normal termination, the KKT conditions hold to the tolerance';
    case 102
      text = 'sqp exit 102: the BFGS update failed; restart from the chain returned or use solve_elastic_equilibrium';
    case 103
      text = 'sqp exit 103: iteration limit reached; restart from the chain returned';
    case 104
      text = ['sqp exit 104: the step became smaller than the tolerance (the rounding floor near an ', ...
              'equilibrium); check the projected gradient, and restart if it is not small'];
    otherwise
      text = sprintf('sqp exit %d: see help sqp', info);
  end
end

function E = elastic_energy(base, cols, kappa, x)
  chain = apply_chain_step(base, x);
  c = chain_constraints(chain);
  E = (kappa / 2) * sum(c(cols.bend) .^ 2) + chain_contact_energy(chain);
end

function grad = elastic_gradient(base, cols, kappa, x)
  [c, G, g] = chain_constraints(apply_chain_step(base, x));
  grad = full(chain_pullback(x, kappa * (G(:, cols.bend) * c(cols.bend)) + g));
end

function r = hard_residuals(base, cols, x)
  c = chain_constraints(apply_chain_step(base, x));
  r = c(cols.hard);
end

function J = hard_jacobian(base, cols, x)
  [~, G] = chain_constraints(apply_chain_step(base, x));
  J = full(chain_pullback(x, G(:, cols.hard))).';
end
