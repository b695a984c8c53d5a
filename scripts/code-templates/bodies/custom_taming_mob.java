package {{PACKAGE}};

import java.util.UUID;
import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.Mob;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String OWNER = "{{NAME}}_owner";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onInteract(PlayerInteractEvent.EntityInteract event) {
        Player player = event.getEntity();
        Entity target = event.getTarget();
        ItemStack held = event.getItemStack();
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(target.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        if (!BuiltInRegistries.ITEM.getKey(held.getItem()).toString().equals({{TAMINGITEM}})) {
            return;
        }
        if (!@getString(target.getPersistentData(), OWNER).isEmpty()) {
            return;
        }
        if (target.level() instanceof ServerLevel serverLevel) {
            if (!player.getAbilities().instabuild) {
                held.shrink(1);
            }
            boolean tamed = player.getRandom().nextInt(100) < {{SUCCESSCHANCE}};
            if (tamed) {
                target.getPersistentData().putString(OWNER, player.getUUID().toString());
                if (target instanceof Mob mob) {
                    mob.setPersistenceRequired();
                    mob.setTarget(null);
                }
            }
            serverLevel.sendParticles(tamed ? ParticleTypes.HEART : ParticleTypes.SMOKE, target.getX(), target.getY() + target.getBbHeight(), target.getZ(),
                    7, 0.3, 0.3, 0.3, 0.02);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof Mob mob) || !(mob.level() instanceof ServerLevel serverLevel) || mob.tickCount % 10 != 0) {
            return;
        }
        String ownerId = @getString(mob.getPersistentData(), OWNER);
        if (ownerId.isEmpty()) {
            return;
        }
        Player owner;
        try {
            owner = serverLevel.getPlayerByUUID(UUID.fromString(ownerId));
        } catch (IllegalArgumentException badId) {
            return;
        }
        if (owner == null) {
            return;
        }
        if ({{FRIENDLY}} && mob.getTarget() == owner) {
            mob.setTarget(null);
        }
        if (mob.getTarget() == null && mob.distanceToSqr(owner) > 36.0) {
            mob.getNavigation().moveTo(owner, 1.1);
        }
    }
}
