function [nu, each] = penalty_weights(nu, each, y, primal, floor)
  % [NU, EACH] = PENALTY_WEIGHTS(NU, EACH, Y, PRIMAL, FLOOR): the weights of
  % the l1 merit E + sum_k nu_k |c_h,k| after a step whose hard multipliers
  % are Y, from the weights NU so far (one per hard constraint, zeros at the
  % start of a stage); PRIMAL is the pose's relative hard residual
  % (elastic_kkt), FLOOR the smallest weight.
  %   Far from the hard constraints (PRIMAL >= 1e-2) every constraint has
  %   the same weight, twice the largest force |Y|_inf, so that the merit
  %   pulls an infeasible start towards its target as hard as the largest
  %   force in the chain.
  %   Near them (from the first pose with PRIMAL < 1e-2 on, EACH true) every
  %   constraint has its own, twice its own force.  The joints are closed
  %   exactly after every step, so what a step leaves of the hard residuals
  %   is the second order of the clamp's and the anchor's; charged at the
  %   joints' forces, which strong contact makes large, that drift refused
  %   steps whose energy fell as the model said (the strong-contact coil,
  %   its tip held: 72 Newton steps at N = 100 and 197 at N = 200 with one
  %   weight, 28 and 53 with one each).
  % A weight grows when a force comes within 1% of it and never falls
  % within a stage, but once, at the change to one weight each.
  y = abs(y(:));
  if (~each && primal < 1e-2)
    each = true;
    nu = zeros(size(y));
  end
  if (each)
    grow = nu <= 1.01 * y;
    nu(grow) = 2 * y(grow);
  elseif (nu(1) <= 1.01 * max(y))
    nu = repmat(2 * max(y), size(y));
  end
  nu = max(nu, floor);
end
